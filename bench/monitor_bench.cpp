// bench-monitor: what a read cycle costs in the main window. Prints plain lines:
//  - single read cycles of the real window against kelvane-board-sim with pacing off: wall time
//    and the host's CPU time per cycle (link, decoding, display, history row, log lines, painting);
//  - the window's own share, the twenty replies of a recorded cycle fed to its dispatcher in
//    process (decode, display, history row, log lines, repaint), after 100 and after 100,000
//    history rows, with the battery page and with the history page on screen;
//  - the memory that 100,000 history rows of realistic texts add.
// The log lines go to log.txt in a scratch folder, as the program writes them.

#include "app/log_handler.h"
#include "app/uidemo01.h"
#include "history/record_model.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/read_cycle.h"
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
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <memory>

namespace {

constexpr int SIM_CYCLES = 50;
constexpr int REPLAY_CYCLES = 200;
constexpr int SMALL_HISTORY = 100;
constexpr int LARGE_HISTORY = 100000;
constexpr int CYCLE_TIMEOUT_MS = 10000;

struct Reply {
    uint8_t cmd;
    QByteArray bytes; // data bytes, or the whole frame for the switch replies
};

double median(QVector<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double cpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}

// Resident memory of the process in kB.
long residentKb() {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// One single read of the window; false when the board did not answer.
bool singleRead(UIDemo01& window) {
    QEventLoop loop;
    QObject context;
    bool done = false;
    QObject::connect(window.manager, &SerialPortManager::ReadEepromEvent, &context, [&] {
        done = true;
        loop.quit();
    });
    QObject::connect(window.manager, &SerialPortManager::OpFailEvent, &context, [&] { loop.quit(); });
    QTimer::singleShot(CYCLE_TIMEOUT_MS, &context, [&] { loop.quit(); });
    window.batteryPage->form().pushButton_12->click();
    loop.exec();
    return done;
}

QVector<Reply> recordCycle(UIDemo01& window) {
    QVector<Reply> replies;
    QObject context;
    QObject::connect(window.manager, &SerialPortManager::callback, &context, [&](uint8_t cmd, void* pBuf) {
        const auto* data = static_cast<const char*>(pBuf);
        if (cmd == CMD_BALANCE_SWITCH || cmd == CMD_HEAT_SWITCH)
            replies.append({cmd, QByteArray(data, protocol::HEADER_SIZE + static_cast<uint8_t>(data[3]))});
        else
            replies.append({cmd, data ? QByteArray(data, protocol::requiredReplyLength(cmd)) : QByteArray()});
    });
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
double replayCycle(UIDemo01& window, QVector<Reply>& replies) {
    QElapsedTimer clock;
    clock.start();
    window.opMode = MODE_SINGLE_READ;
    window.records->addRow();
    for (Reply& reply : replies)
        emit window.manager->callback(reply.cmd, reply.bytes.isEmpty() ? nullptr : reply.bytes.data());
    emit window.manager->ReadEepromEvent(nullptr);
    QCoreApplication::processEvents();
    return clock.nsecsElapsed() / 1e6;
}

double replayMedian(UIDemo01& window, QVector<Reply>& replies) {
    QVector<double> ms;
    for (int i = 0; i < REPLAY_CYCLES; ++i)
        ms << replayCycle(window, replies);
    return median(ms);
}

// Adds history rows holding the texts of a real row, until the record has `rows` rows.
void fillHistory(HistoryRecordModel& records, const QStringList& texts, int rows) {
    QTime time(0, 0);
    while (records.recordCount() < rows) {
        records.addRow(time);
        time = time.addSecs(1);
        for (int column = 3; column <= texts.size(); ++column)
            records.setRecordCell(column, texts.at(column - 1));
    }
}

struct PageCosts {
    double batteryPage = 0;
    double historyPage = 0;
};

PageCosts measurePages(UIDemo01& window, QVector<Reply>& replies) {
    PageCosts costs;
    window.ui->btnMain->click();
    costs.batteryPage = replayMedian(window, replies);
    window.ui->btnHistory->click();
    costs.historyPage = replayMedian(window, replies);
    window.ui->btnMain->click();
    return costs;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir scratch;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(scratch.filePath("config")));
    QApplication app(argc, argv);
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
    window.manager->OpenCom();
    QVector<Reply> replies = recordCycle(window);
    if (replies.size() != readcycle::REQUEST_COUNT) {
        std::printf("the simulated board did not answer a whole read cycle\n");
        return 1;
    }
    reportAgainstSimulator(window);
    const QStringList realRow = window.records->rowTexts(window.records->recordCount() - 1);
    window.manager->CloseCom();

    fillHistory(*window.records, realRow, SMALL_HISTORY);
    const PageCosts small = measurePages(window, replies);
    const long rssBefore = residentKb();
    const int rowsBefore = window.records->recordCount();
    QElapsedTimer fillClock;
    fillClock.start();
    fillHistory(*window.records, realRow, LARGE_HISTORY);
    const double fillSeconds = fillClock.nsecsElapsed() / 1e9;
    QCoreApplication::processEvents();
    const long rssAfter = residentKb();
    const PageCosts large = measurePages(window, replies);

    std::printf("window cost per read cycle, replies fed in process (decode, display, history row, log "
                "lines, repaint), median of %d cycles, each adding a row:\n",
                REPLAY_CYCLES);
    std::printf(
        "  battery page shown: %.3f ms from %d rows, %.3f ms from %d rows, ratio %.2f (goal <= 1.2)\n",
        small.batteryPage, SMALL_HISTORY, large.batteryPage, LARGE_HISTORY,
        large.batteryPage / small.batteryPage);
    std::printf(
        "  history page shown: %.3f ms from %d rows, %.3f ms from %d rows, ratio %.2f (goal <= 1.2)\n",
        small.historyPage, SMALL_HISTORY, large.historyPage, LARGE_HISTORY,
        large.historyPage / small.historyPage);
    const int added = LARGE_HISTORY - rowsBefore;
    std::printf("memory added by %d history rows: %.1f MB resident (%.0f bytes per row; goal < 150 MB "
                "for 100,000 rows); filled in %.1f s\n",
                added, (rssAfter - rssBefore) / 1024.0, (rssAfter - rssBefore) * 1024.0 / added, fillSeconds);
    return 0;
}
