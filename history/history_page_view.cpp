#include "history/history_page_view.h"

#include "app/dialogs.h"
#include "history/history_columns.h"
#include "history/record_model.h"
#include "history/workbook_export.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>

HistoryPageView::HistoryPageView(QWidget* parent)
    : QWidget(parent), workbookExport(new WorkbookExport(this)) {
    ui.setupUi(this);
    connect(ui.pushButton_16, &QPushButton::clicked, this, &HistoryPageView::exportRecords);
    connect(workbookExport, &WorkbookExport::progressed, this, &HistoryPageView::showExportProgress);
    connect(workbookExport, &WorkbookExport::finished, this, &HistoryPageView::onExportFinished);
}

void HistoryPageView::setModel(HistoryRecordModel* model) {
    records = model;
    ui.tableWidget_2->setModel(model);
    connect(model, &HistoryRecordModel::dataChanged, ui.tableWidget_2, &QTableView::scrollToBottom);
}

void HistoryPageView::exportRecords() {
    const QString fileName =
        Dialogs::getSaveFileName(window(), QCoreApplication::translate("UIDemo01", "excel files"),
                                 QStringLiteral("report"), QStringLiteral("*.xlsx"));
    qDebug().noquote() << "getSaveFileName:" << fileName;
    if (fileName.isEmpty())
        return;
    const RecordRows rows = records->snapshot();
    ui.progressBar_2->setMaximum(rows.size());
    ui.pushButton_16->setEnabled(false);
    workbookExport->start(fileName, historycolumns::headerLabels(), rows);
}

void HistoryPageView::showExportProgress(int rowsWritten) {
    ui.progressBar_2->setValue(rowsWritten);
    ui.progressBar_2->setFormat(QStringLiteral("%1/%2").arg(rowsWritten).arg(ui.progressBar_2->maximum()));
}

void HistoryPageView::onExportFinished(bool saved) {
    ui.pushButton_16->setEnabled(true);
    if (!saved)
        Dialogs::warning(window(), QCoreApplication::translate("UIDemo01", "文件保存失败"));
}

void HistoryPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui.retranslateUi(this);
    if (records)
        records->retranslateHeaders();
}
