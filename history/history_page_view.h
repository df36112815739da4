#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class HistoryPage;
}

class HistoryRecordModel;
class TrendChart;
class WorkbookExport;

// Page 5: the history record in the table tableWidget_2, the export button and its progress
// bar. The table follows the newest row; the headers follow the language. The export writes the
// rows that exist when it starts, on a thread of its own; the button stays disabled until it ends.
// "曲线" puts the trend chart in the table's place and "表格" brings the table back as it was.
class HistoryPageView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPageView(QWidget* parent = nullptr);
    ~HistoryPageView() override;

    // Called once; the model stays owned by the caller and must outlive the page.
    void setModel(HistoryRecordModel* model);

    TrendChart* trendChart() { return chart; }
    bool isShowingTrend() const;
    // Between the table and the trend chart.
    void toggleTrend();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void exportRecords();
    void showExportProgress(int rowsWritten);
    void onExportFinished(bool saved);
    void showTrendButtonText();
    void followNewestRow();

    const std::unique_ptr<Ui::HistoryPage> ui;
    HistoryRecordModel* records = nullptr;
    WorkbookExport* workbookExport = nullptr;
    TrendChart* chart = nullptr;
    bool followPending = false;
};
