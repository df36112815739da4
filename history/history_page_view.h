#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class HistoryPage;
}

class HealthTracker;
class HistoryRecordModel;
class PackHealthView;
class TrendChart;
class WorkbookExport;

// Page 5: the history record in the table tableWidget_2, the export button and its progress
// bar. The table follows the newest row; the headers follow the language. The export writes the
// rows that exist when it starts, on a thread of its own; the button stays disabled until it ends.
// "曲线" puts the trend chart in the table's place and "表格" brings the table back as it was.
// "电池健康" puts the pack's health in their place, and pressed again brings back the one that was
// shown; "曲线" or "表格" meanwhile leaves it for the chart or the table, as the button says.
class HistoryPageView : public QWidget {
    Q_OBJECT
public:
    explicit HistoryPageView(QWidget* parent = nullptr);
    ~HistoryPageView() override;

    // Called once; the model stays owned by the caller and must outlive the page.
    void setModel(HistoryRecordModel* model);
    // Called once; the tracker stays owned by the caller and must outlive the page.
    void setHealth(const HealthTracker* tracker);

    TrendChart* trendChart() { return chart; }
    PackHealthView* healthView() { return health; }
    bool isShowingTrend() const;
    bool isShowingHealth() const;
    // Between the table and the trend chart.
    void toggleTrend();
    // Between the pack's health and the table or chart.
    void toggleHealth();

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void exportRecords();
    void showExportProgress(int rowsWritten);
    void onExportFinished(bool saved);
    void showTrendButtonText();
    void showRecordView(bool showHealth);
    void followNewestRow();

    const std::unique_ptr<Ui::HistoryPage> ui;
    HistoryRecordModel* records = nullptr;
    WorkbookExport* workbookExport = nullptr;
    TrendChart* chart = nullptr;
    PackHealthView* health = nullptr;
    bool trendChosen = false;
    bool followPending = false;
};
