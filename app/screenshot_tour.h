#pragma once

#include <QObject>
#include <QString>
#include <QVector>
#include <functional>

class QAbstractButton;
class QToolButton;
class UIDemo01;

// Visits every page of the window in turn (by clicking its page button), lets it paint and saves
// a picture of the window as <folder>/page1.png … page5.png, then reports finished().
// A preparation may run on a page before its picture is taken; the picture waits until the
// preparation calls ready() (at most PREPARATION_TIMEOUT_MS). The battery page is prepared by a
// single read and the parameter page by "读取参数" when the port is open, so their pictures show the
// board's values; so is the calibration page when no read has filled its channels yet.
class ScreenshotTour : public QObject {
    Q_OBJECT
public:
    using Ready = std::function<void()>;
    using Preparation = std::function<void(Ready ready)>;

    static constexpr int SETTLE_MS = 500;
    static constexpr int PREPARATION_TIMEOUT_MS = 20000;

    ScreenshotTour(UIDemo01& window, QString folder);

    void start();

signals:
    void finished(bool allSaved);

private:
    void readBatteryOnce(const Ready& ready);
    void readParametersOnce(const Ready& ready);
    void readCalibrationOnce(const Ready& ready);
    // Clicks the button and calls ready() when the batch it starts has drained, failed or lost its port.
    void runBatch(QAbstractButton* button, const Ready& ready);
    void visit(int page);
    void shoot(int page);
    QVector<QToolButton*> pageButtons() const;

    UIDemo01& window;
    const QString folder;
    QVector<Preparation> preparations;
    bool allSaved = true;
};
