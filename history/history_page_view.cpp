#include "history/history_page_view.h"

#include "history/record_model.h"

#include <QEvent>

HistoryPageView::HistoryPageView(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    connect(ui.pushButton_16, &QPushButton::clicked, this, &HistoryPageView::exportClicked);
}

void HistoryPageView::setModel(HistoryRecordModel* model) {
    records = model;
    ui.tableWidget_2->setModel(model);
    connect(model, &HistoryRecordModel::dataChanged, ui.tableWidget_2, &QTableView::scrollToBottom);
}

void HistoryPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui.retranslateUi(this);
    if (records)
        records->retranslateHeaders();
}
