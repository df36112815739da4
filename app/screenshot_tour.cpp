/*
 * Clicks through the pages, lets each one fill and paint, and writes what the window then shows as
 * PNG files. The path is visit(), the page's preparation, its ready() call, a settling pause,
 * shoot(), and visit() for the next page; past the last page comes the trend chart and then
 * finished(). The steps are joined by timers and session signals, so they need a running event
 * loop and a window that outlives the tour. A picture that cannot be saved clears allSaved but
 * does not stop the tour.
 */
#include "app/screenshot_tour.h"

#include "app/uidemo01.h"
#include "calibration/calibration_page_view.h"
#include "files/file_replacement.h"
#include "history/history_page_view.h"
#include "monitor/battery_page_view.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"

#include "ui_uidemo01.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QPixmap>
#include <QTimer>
#include <cstdio>
#include <memory>

// pageButtons() already reads the window member here, so window has to stay declared before
// preparations in the class.
ScreenshotTour::ScreenshotTour(UIDemo01& window, QString folder)
    : window(window), folder(std::move(folder)), preparations(pageButtons().size()) {
    // The table is indexed by page; a slot left empty means that visit() goes on without any
    // preparation.
    preparations[UIDemo01::PAGE_BATTERY] = [this](const Ready& ready) { readBatteryOnce(ready); };
    preparations[UIDemo01::PAGE_PARAMETERS] = [this](const Ready& ready) { readParametersOnce(ready); };
    preparations[UIDemo01::PAGE_CALIBRATION] = [this](const Ready& ready) { readCalibrationOnce(ready); };
    preparations[PAGE_HISTORY] = [this](const Ready& ready) {
        const auto cyclicRead = [this] { this->window.startCyclicRead(); };
        const auto stopThenReady = [this, ready] {
            this->window.stopReading();
            ready();
        };
        readCycles(TREND_CYCLES, cyclicRead, stopThenReady);
    };
}

void ScreenshotTour::readBatteryOnce(const Ready& ready) {
    const auto singleRead = [this] { window.batteryPage->singleReadButton()->click(); };
    readCycles(1, singleRead, ready);
}

// The channels show readings once any read cycle has brought the current.
void ScreenshotTour::readCalibrationOnce(const Ready& ready) {
    if (window.calibrationPage->currentReading().isEmpty())
        readBatteryOnce(ready);
    else
        ready();
}

void ScreenshotTour::readParametersOnce(const Ready& ready) {
    const auto readParameters = [this] { window.parameterPage->readButton()->click(); };
    readCycles(1, readParameters, ready);
}

void ScreenshotTour::readCycles(int cycles, const std::function<void()>& startReading, const Ready& ready) {
    BoardSession* session = window.session;
    // Without an open port no batch would drain, and the page would wait for the whole timeout; it
    // is shown as it is instead.
    if (!session->isOpen()) {
        ready();
        return;
    }
    // Shared because finish is copied into the slots before the list is filled; each copy thus
    // sees all three connections and cuts them, so a later drain or failure cannot call ready()
    // again.
    auto connections = std::make_shared<QVector<QMetaObject::Connection>>();
    const auto finish = [connections, ready] {
        for (const QMetaObject::Connection& connection : qAsConst(*connections))
            QObject::disconnect(connection);
        ready();
    };
    // Lives on the heap because the drains arrive after this method has returned. With 4 cycles
    // the count runs 3, 2, 1, 0 and the fourth drain ends the wait; a failure ends it at any
    // count.
    auto left = std::make_shared<int>(cycles);
    connections->append(connect(session, &BoardSession::batchDrained, this, [left, finish] {
        if (--*left == 0)
            finish();
    }));
    connections->append(connect(session, &BoardSession::batchFailed, this, finish));
    connections->append(connect(session, &BoardSession::portLost, this, finish));
    // Comes after the connections, so that a read that fails at once is still noticed.
    startReading();
}

// The position in this list is the page number used throughout: btnHistory at index 4 has to match
// PAGE_HISTORY and yields page5.png.
QVector<QToolButton*> ScreenshotTour::pageButtons() const {
    return {window.ui->btnMain, window.ui->btnConfig, window.ui->btnData, window.ui->btnHelp,
            window.ui->btnHistory};
}

void ScreenshotTour::start() {
    QDir().mkpath(folder);
    visit(0);
}

void ScreenshotTour::visit(int page) {
    if (page >= pageButtons().size()) {
        shootTrend();
        return;
    }
    pageButtons()[page]->click();
    // Shared by the preparation and the timeout, whichever calls ready() first; the later call
    // finds it set and returns, so no page is shot twice.
    auto done = std::make_shared<bool>(false);
    Ready ready = [this, page, done] {
        if (*done)
            return;
        *done = true;
        QTimer::singleShot(SETTLE_MS, this, [this, page] {
            shoot(page);
            visit(page + 1);
        });
    };
    if (!preparations[page]) {
        ready();
        return;
    }
    // This timer is not cancelled when the preparation is quicker; it then fires without effect.
    QTimer::singleShot(PREPARATION_TIMEOUT_MS, this, ready);
    preparations[page](ready);
}

void ScreenshotTour::shootTrend() {
    // A history preparation that ran into its timeout has left the cyclic read going, so it is
    // stopped here too.
    window.stopReading();
    window.historyPage->toggleTrend();
    QTimer::singleShot(SETTLE_MS, this, [this] {
        save(QStringLiteral("page5-chart.png"));
        window.historyPage->toggleTrend();
        emit finished(allSaved);
    });
}

void ScreenshotTour::shoot(int page) {
    save(QStringLiteral("page%1.png").arg(page + 1));
}

void ScreenshotTour::save(const QString& name) {
    const QString path = QDir(folder).filePath(name);
    // The picture is encoded in memory first, so replace() is reached only with a complete PNG.
    // The preset reason stands for a failure before that point.
    QByteArray png;
    QBuffer buffer(&png);
    QString reason = QStringLiteral("the picture could not be made");
    if (!buffer.open(QIODevice::WriteOnly) || !window.grab().save(&buffer, "PNG") ||
        !filereplacement::replace(path, png, reason)) {
        std::fprintf(stderr, "kelvane: cannot save %s: %s\n", qUtf8Printable(path), qUtf8Printable(reason));
        allSaved = false;
    }
}
