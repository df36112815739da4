#pragma once

#include "forms/window_context.h"
#include "ui_historypage.h"

#include <QWidget>

class HistoryRecordModel;

// Page 5: the history record in the table tableWidget_2, the export button and its progress
// bar. The table follows the newest row; the headers follow the language.
class HistoryPageView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPageView(QWidget* parent = nullptr);

    // Called once; the model stays owned by the caller and must outlive the page.
    void setModel(HistoryRecordModel* model);

    Ui::HistoryPage& form() { return ui; }

signals:
    void exportClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    Ui::HistoryPage ui;
    HistoryRecordModel* records = nullptr;
};
