/*
 * Shows the history as a table, a trend chart or a health view, one at a time, and exports it to a
 * workbook. trendChosen remembers whether table or chart belongs beneath the health view, and
 * showRecordView() turns that choice into visibility. followPending marks a scroll to the newest
 * row that waits until the table is in sight. setModel() must come before an export, which reads
 * its rows from the model.
 */
#include "history/history_page_view.h"

#include "forms/window_context.h"
#include "ui_historypage.h"

#include "health/pack_health_view.h"
#include "history/history_columns.h"
#include "history/record_model.h"
#include "history/trend_chart.h"
#include "history/workbook_export.h"
#include "widgets/dialogs.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

HistoryPageView::HistoryPageView(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::HistoryPage>()), workbookExport(new WorkbookExport(this)),
      chart(new TrendChart(this)), health(new PackHealthView(this)) {
    // This creates the widgets and the layout that the lines below use.
    ui->setupUi(this);
    chart->hide();
    health->hide();
    ui->verticalLayout_17->addWidget(chart);
    ui->verticalLayout_17->addWidget(health);
    connect(ui->pushButtonTrend, &QPushButton::clicked, this, &HistoryPageView::toggleTrend);
    connect(ui->pushButtonHealth, &QPushButton::clicked, this, &HistoryPageView::toggleHealth);
    connect(ui->pushButton_16, &QPushButton::clicked, this, &HistoryPageView::exportRecords);
    connect(workbookExport, &WorkbookExport::progressed, this, &HistoryPageView::showExportProgress);
    connect(workbookExport, &WorkbookExport::finished, this, &HistoryPageView::onExportFinished);
}

// Defined here because unique_ptr needs the complete Ui::HistoryPage to delete it.
HistoryPageView::~HistoryPageView() = default;

void HistoryPageView::setModel(HistoryRecordModel* model) {
    records = model;
    ui->tableWidget_2->setModel(model);
    connect(model, &HistoryRecordModel::dataChanged, this, &HistoryPageView::followNewestRow);
    // The chart gets a pointer to the model's own trend, not a copy.
    chart->setRecord(&model->trend());
    // A hidden chart ignores update(), so a cycle costs it nothing while the table is shown.
    connect(model, &HistoryRecordModel::trendChanged, chart, QOverload<>::of(&QWidget::update));
}

void HistoryPageView::setHealth(const HealthTracker* tracker) {
    health->setTracker(tracker);
}

// A table out of sight scrolls once it comes back into sight: scrolling a hidden view lays out
// every row, which would make each read cycle cost more the longer the history grows.
void HistoryPageView::followNewestRow() {
    QTableView* table = ui->tableWidget_2;
    // Set afresh on each call, so a scroll that happens also clears the pending one.
    followPending = !table->isVisible();
    if (!followPending)
        table->scrollToBottom();
}

void HistoryPageView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // One scroll catches up however many rows arrived; if the chart or health view covers the
    // table, the scroll stays pending.
    if (followPending)
        followNewestRow();
}

bool HistoryPageView::isShowingTrend() const {
    // isHidden() reflects the chosen view even while the whole page is off screen, when
    // isVisible() would be false.
    return !chart->isHidden();
}

bool HistoryPageView::isShowingHealth() const {
    return !health->isHidden();
}

void HistoryPageView::toggleTrend() {
    // Pressed over the health view, this closes it and shows the other of table and chart, as the
    // button's text announces.
    trendChosen = !trendChosen;
    showRecordView(false);
}

void HistoryPageView::toggleHealth() {
    showRecordView(!isShowingHealth());
}

void HistoryPageView::showRecordView(bool showHealth) {
    ui->tableWidget_2->setVisible(!showHealth && !trendChosen);
    chart->setVisible(!showHealth && trendChosen);
    health->setVisible(showHealth);
    // Keeps the button in step when the trend button closes the health view. setChecked() does not
    // emit clicked, so toggleHealth() is not called again.
    ui->pushButtonHealth->setChecked(showHealth);
    showTrendButtonText();
    // The table can reappear here without a show event for the page itself.
    if (followPending)
        followNewestRow();
}

void HistoryPageView::showTrendButtonText() {
    // The text names the view a press leads to, not the one chosen now.
    ui->pushButtonTrend->setText(trendChosen ? QCoreApplication::translate("UIDemo01", "表格")
                                             : QCoreApplication::translate("UIDemo01", "曲线"));
}

void HistoryPageView::exportRecords() {
    const QString fileName =
        Dialogs::getSaveFileName(window(), QCoreApplication::translate("UIDemo01", "excel files"),
                                 QStringLiteral("report"), QStringLiteral("*.xlsx"));
    qDebug().noquote() << "getSaveFileName:" << fileName;
    if (fileName.isEmpty())
        return;
    // The rows are fetched once, so the bar's maximum matches what is exported.
    const RecordRows rows = records->snapshot();
    ui->progressBar_2->setMaximum(rows.size());
    // Stays disabled until onExportFinished(), so no second export starts from here meanwhile.
    ui->pushButton_16->setEnabled(false);
    workbookExport->start(fileName, historycolumns::headerLabels(), rows);
}

void HistoryPageView::showExportProgress(int rowsWritten) {
    ui->progressBar_2->setValue(rowsWritten);
    ui->progressBar_2->setFormat(QStringLiteral("%1/%2").arg(rowsWritten).arg(ui->progressBar_2->maximum()));
}

void HistoryPageView::onExportFinished(bool saved) {
    // Enabled again on failure too, so the user can retry.
    ui->pushButton_16->setEnabled(true);
    if (!saved)
        Dialogs::warning(window(), QCoreApplication::translate("UIDemo01", "文件保存失败"));
}

void HistoryPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui->retranslateUi(this);
    // Must follow retranslateUi(), which sets the button's text back to the form's own.
    showTrendButtonText();
    // A language change may arrive before setModel().
    if (records)
        records->retranslateHeaders();
}
