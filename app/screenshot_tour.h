#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class QToolButton;
class UIDemo01;

// Visits every page of the window in turn (by clicking its page button), lets it paint and saves
// a picture of the window as <folder>/page1.png … page5.png, then one of the history page's trend
// chart as page5-chart.png, and reports finished().
// A preparation may run on a page before its picture is taken; the picture waits until the
// preparation calls ready() (at most PREPARATION_TIMEOUT_MS). When the port is open, the battery
// page is prepared by a single read and the parameter page by "读取参数", so their pictures show the
// board's values; so is the calibration page when no read has filled its channels yet; and the
// history page by TREND_CYCLES cycles of the cyclic read, so that its table and chart have rows.
class ScreenshotTour : public QObject {
    Q_OBJECT
public:
    using Ready = std::function<void()>;
    using Preparation = std::function<void(Ready ready)>;

    static constexpr int SETTLE_MS = 500;
    static constexpr int PREPARATION_TIMEOUT_MS = 20000;
    static constexpr int PAGE_HISTORY = 4;
    static constexpr int TREND_CYCLES = 4;

    ScreenshotTour(UIDemo01& window, QString folder);

    void start();

signals:
    void finished(bool allSaved);

private:
    // Starts reading and calls ready() once `cycles` read cycles have completed or the link has
    // failed.
    void readCycles(int cycles, const std::function<void()>& startReading, const Ready& ready);
    void readBatteryOnce(const Ready& ready);
    void readParametersOnce(const Ready& ready);
    void readCalibrationOnce(const Ready& ready);
    void visit(int page);
    void shoot(int page);
    void shootTrend();
    void save(const QString& name);
    QVector<QToolButton*> pageButtons() const;

    UIDemo01& window;
    const QString folder;
    QVector<Preparation> preparations;
    bool allSaved = true;
};
