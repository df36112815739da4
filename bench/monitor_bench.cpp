// bench-monitor: what a read cycle costs in the main window. Prints plain lines:
//  - single read cycles of the real window against kelvane-board-sim with pacing off: wall time
//    and the host's CPU time per cycle (link, decoding, display, history row, log lines, painting);
//  - the window's own share, the twenty replies of a recorded cycle fed to its dispatcher in
//    process (decode, display, history row, log lines, repaint), in a window of 100 history rows
//    and one of 100,000 by turns, with the battery page and with the history page on screen, as
//    CPU time of the GUI thread, which other programs on a shared machine disturb less than wall
//    time;
//  - the same with the history page's trend chart shown instead of its table;
//  - the memory that 100,000 history rows of realistic texts add, and the memory of the chart
//    values of 100,000 rows;
//  - what syncing a row of the history journal to the disk costs: rows appended with fdatasync
//    against rows only written and flushed, in a folder beside the working directory it started in
//    (a real disk, where /tmp may be held in memory).
// The log lines go to log.txt in a scratch folder, as the program writes them.

#include "app/log_handler.h"
#include "app/uidemo01.h"
#include "bench/bench_arguments.h"
#include "bench/process_memory.h"
#include "history/csv_line.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "history/row_file.h"
#include "history/trend_record.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/read_cycle.h"
#include "session/board_session.h"
#include "sim/board_process.h"

#include "ui_uidemo01.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <memory>
#include <tuple>

namespace {

constexpr int SIM_CYCLES = 50;
constexpr int REPLAY_CYCLES = 200;
constexpr int SMALL_HISTORY = 100;
constexpr int LARGE_HISTORY = 100000;
constexpr int CYCLE_TIMEOUT_MS = 10000;
constexpr int JOURNAL_ROWS = 200;

double median(QVector<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

// CPU time of the process or, with CLOCK_THREAD_CPUTIME_ID, of the calling thread.
double cpuMilliseconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec now{};
    clock_gettime(clock, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// One single read of the window; false when the board did not answer.
bool singleRead(UIDemo01& window) {
    QEventLoop loop;
    QObject context;
    bool done = false;
    QObject::connect(&window.session->link(), &SerialPortManager::ReadEepromEvent, &context, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(&window.session->link(), &SerialPortManager::OpFailEvent, &context,
                     [&] { loop.quit(); });
    QTimer::singleShot(CYCLE_TIMEOUT_MS, &context, [&] { loop.quit(); });
    window.batteryPage->singleReadButton()->click();
    loop.exec();
    return done;
}

QVector<Reply> recordCycle(UIDemo01& window) {
    QVector<Reply> replies;
    QObject context;
    QObject::connect(&window.session->link(), &SerialPortManager::callback, &context,
                     [&](const Reply& reply) { replies.append(reply); });
    if (!singleRead(window))
        replies.clear();
    return replies;
}

void reportAgainstSimulator(UIDemo01& window) {
    QVector<double> wall;
    const double cpuStart = cpuMilliseconds();
    for (int i = 0; i < SIM_CYCLES; ++i) {
        QElapsedTimer clock;
        clock.start();
        if (!singleRead(window)) {
            std::printf("read cycle against the simulator, pacing off: FAILED\n");
            return;
        }
        wall << clock.nsecsElapsed() / 1e6;
    }
    const double cpuPerCycle = (cpuMilliseconds() - cpuStart) / SIM_CYCLES;
    std::printf("read cycle of the window against the simulator, pacing off: median %.2f ms wall, "
                "%.2f ms host CPU per cycle (%d cycles)\n",
                median(wall), cpuPerCycle, SIM_CYCLES);
}

// A read cycle as the window lives it, without the wire: a new history row, the twenty replies
// through the dispatcher, the end of the batch, and the repaint that follows.
double replayCycle(UIDemo01& window, const QVector<Reply>& replies) {
    const double start = cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID);
    window.opMode = MODE_SINGLE_READ;
    window.records->addRow();
    for (const Reply& reply : replies)
        emit window.session->link().callback(reply);
    emit window.session->link().ReadEepromEvent(nullptr);
    QCoreApplication::processEvents();
    return cpuMilliseconds(CLOCK_THREAD_CPUTIME_ID) - start;
}

// Trend values of a pack that swings slowly (a period of six hours at a cycle a second) with a
// little noise from cycle to cycle.
void setTrendValues(HistoryRecordModel& records, int row) {
    const float swing = float(std::sin(row * 2 * M_PI / 21600));
    const float noise = float((row * 7919) % 11 - 5) / 1000;
    records.setTrendValue(TrendQuantity::PackVoltage, 52.8f + swing + noise);
    records.setTrendValue(TrendQuantity::Current, -1.5f + 2 * swing + 10 * noise);
    records.setTrendValue(TrendQuantity::Soc, std::round(60 + 20 * swing));
    records.setTrendValue(TrendQuantity::HighestCell, 3.31f + swing / 16 + noise);
    records.setTrendValue(TrendQuantity::LowestCell, 3.29f + swing / 16 - noise);
}

// Adds history rows holding the texts of a real row and drifting trend values, one a second up to
// now, until the record has `rows` rows. The events that each row posts to the table are delivered
// after it, as the window's event loop does between read cycles; left pending, they would count as
// memory of the history.
void fillHistory(HistoryRecordModel& records, const QStringList& texts, int rows) {
    QDateTime time = QDateTime::currentDateTime().addSecs(records.recordCount() - rows);
    while (records.recordCount() < rows) {
        records.addRow(time);
        time = time.addSecs(1);
        for (int column = 3; column <= texts.size(); ++column)
            records.setRecordCell(column, texts.at(column - 1));
        setTrendValues(records, records.recordCount());
        QCoreApplication::processEvents();
    }
}

// Resident memory that the chart values of `rows` rows take, in kB.
long trendMemoryKb(int rows) {
    const long before = statusKb("VmRSS");
    TrendRecord trend;
    for (int row = 0; row < rows; ++row) {
        trend.appendRow(row * 1000LL);
        for (int quantity = 0; quantity < TREND_QUANTITIES; ++quantity)
            trend.setNewest(static_cast<TrendQuantity>(quantity), float(row % 600) / 600);
    }
    return statusKb("VmRSS") - before;
}

struct PageCosts {
    double batteryPage = 0;
    double historyPage = 0;
    double trendChart = 0;
};

struct Costs {
    PageCosts small;
    PageCosts large;
};

void showPage(UIDemo01& small, UIDemo01& large, QToolButton* (*button)(UIDemo01&)) {
    button(small)->click();
    button(large)->click();
}

// Cycles of the two windows in turn, so that a change in the machine's load weighs on both alike;
// the medians of the small and the large one.
std::pair<double, double> replayInTurn(UIDemo01& small, UIDemo01& large, const QVector<Reply>& replies) {
    QVector<double> smallMs;
    QVector<double> largeMs;
    for (int i = 0; i < REPLAY_CYCLES; ++i) {
        smallMs << replayCycle(small, replies);
        largeMs << replayCycle(large, replies);
    }
    return {median(smallMs), median(largeMs)};
}

Costs measurePages(UIDemo01& small, UIDemo01& large, const QVector<Reply>& replies) {
    Costs costs;
    showPage(small, large, [](UIDemo01& window) { return window.ui->btnMain; });
    std::tie(costs.small.batteryPage, costs.large.batteryPage) = replayInTurn(small, large, replies);
    showPage(small, large, [](UIDemo01& window) { return window.ui->btnHistory; });
    std::tie(costs.small.historyPage, costs.large.historyPage) = replayInTurn(small, large, replies);
    small.historyPage->toggleTrend();
    large.historyPage->toggleTrend();
    std::tie(costs.small.trendChart, costs.large.trendChart) = replayInTurn(small, large, replies);
    return costs;
}

} // namespace

// Median wall time of appending one row, in milliseconds.
template <typename Append> double medianAppendMs(const QByteArray& row, Append append) {
    QVector<double> times;
    QElapsedTimer clock;
    for (int i = 0; i < JOURNAL_ROWS; ++i) {
        clock.start();
        if (!append(row))
            return std::nan("");
        times << clock.nsecsElapsed() / 1e6;
    }
    return median(times);
}

void reportJournalSync(const QString& folder, const QStringList& texts) {
    QTemporaryDir dir(QDir(folder).filePath(QStringLiteral("bench-journal-XXXXXX")));
    const QByteArray row = csvLine(texts);
    RowFile synced(dir.filePath(QStringLiteral("synced.csv")));
    QFile flushed(dir.filePath(QStringLiteral("flushed.csv")));
    if (!synced.openToAppend() || !flushed.open(QIODevice::WriteOnly)) {
        std::printf("history journal row: no file in %s\n", qUtf8Printable(folder));
        return;
    }
    const double syncedMs = medianAppendMs(row, [&](const QByteArray& r) { return synced.append(r); });
    const double flushedMs = medianAppendMs(
        row, [&](const QByteArray& r) { return flushed.write(r) == r.size() && flushed.flush(); });
    std::printf("history journal row of %d bytes, median of %d: %.3f ms wall with fdatasync, %.3f ms "
                "written and flushed only (in %s)\n",
                int(row.size()), JOURNAL_ROWS, syncedMs, flushedMs, qUtf8Printable(folder));
}

int main(int argc, char* argv[]) {
    benchArguments(argc, argv, "Measures the window's cost per read cycle against the simulated board.");
    // First, while the heap has no freed memory to hand out again.
    const long trendKb = trendMemoryKb(LARGE_HISTORY);
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    // The windows' history journals go to the scratch folder too.
    qputenv("XDG_DATA_HOME", QFile::encodeName(scratch.filePath("data")));
    QApplication app(argc, argv);
    const QString startFolder = QDir::currentPath();
    QDir::setCurrent(scratch.path());
    qInstallMessageHandler(outputMessage);

    BoardProcess sim;
    if (!sim.start()) {
        std::printf("kelvane-board-sim did not start\n");
        return 1;
    }
    ConnectionSettings settings;
    settings.portName = sim.portPath();
    settings.save();

    UIDemo01 window;
    window.show();
    window.session->openStored();
    QVector<Reply> replies = recordCycle(window);
    if (replies.size() != readcycle::REQUEST_COUNT) {
        std::printf("the simulated board did not answer a whole read cycle\n");
        return 1;
    }
    reportAgainstSimulator(window);
    const QStringList realRow = window.records->rowTexts(window.records->recordCount() - 1);
    window.session->close();

    fillHistory(*window.records, realRow, SMALL_HISTORY);
    UIDemo01 large;
    large.show();
    QCoreApplication::processEvents();
    const long rssBefore = statusKb("VmRSS");
    QElapsedTimer fillClock;
    fillClock.start();
    fillHistory(*large.records, realRow, LARGE_HISTORY);
    const double fillSeconds = fillClock.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    const long rssAfter = statusKb("VmRSS");
    const Costs costs = measurePages(window, large, replies);
    const PageCosts& small = costs.small;
    const PageCosts& big = costs.large;

    std::printf("window CPU time per read cycle, replies fed in process (decode, display, history row, "
                "log lines, repaint), median of %d cycles, each adding a row:\n",
                REPLAY_CYCLES);
    std::printf(
        "  battery page shown: %.3f ms from %d rows, %.3f ms from %d rows, ratio %.2f (goal <= 1.2)\n",
        small.batteryPage, SMALL_HISTORY, big.batteryPage, LARGE_HISTORY,
        big.batteryPage / small.batteryPage);
    std::printf(
        "  history page shown: %.3f ms from %d rows, %.3f ms from %d rows, ratio %.2f (goal <= 1.1)\n",
        small.historyPage, SMALL_HISTORY, big.historyPage, LARGE_HISTORY,
        big.historyPage / small.historyPage);
    std::printf(
        "  trend chart shown:  %.3f ms from %d rows, %.3f ms from %d rows, ratio %.2f (goal <= 1.1)\n",
        small.trendChart, SMALL_HISTORY, big.trendChart, LARGE_HISTORY, big.trendChart / small.trendChart);
    std::printf("memory added by %d history rows: %.1f MB resident (%.0f bytes per row; goal <= 500); "
                "filled in %.1f s\n",
                LARGE_HISTORY, (rssAfter - rssBefore) / 1024.0,
                (rssAfter - rssBefore) * 1024.0 / LARGE_HISTORY, fillSeconds);
    std::printf("memory of the chart values of %d rows: %.2f MB resident (%.0f bytes per row)\n",
                LARGE_HISTORY, trendKb / 1024.0, trendKb * 1024.0 / LARGE_HISTORY);
    reportJournalSync(startFolder, realRow);
    return 0;
}
