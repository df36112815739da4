// bench-export: "导出文档" of the history page with 100,000 rows of 53 short texts. Prints plain
// lines: the time from the click to the finished file (wall, and the CPU time of the threads
// other than the GUI thread: the export's own, steadier on a shared machine), the peak memory the
// export adds, and the longest gap between the ticks of a 10 ms timer of the GUI thread while a
// row is recorded every 200 ms as read cycles do meanwhile.
// bench-export FILE keeps the workbook in FILE; otherwise it goes to a scratch folder.

#include "bench/bench_arguments.h"
#include "bench/process_memory.h"
#include "history/history_columns.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "history/workbook_export.h"
#include "monitor/record_cells.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace hc = historycolumns;

namespace {

constexpr int ROWS = 100000;
constexpr int TICK_MS = 10;
constexpr int CYCLE_MS = 200;

// CPU time of the process or, with CLOCK_THREAD_CPUTIME_ID, of the calling thread.
double cpuSeconds(clockid_t clock = CLOCK_PROCESS_CPUTIME_ID) {
    timespec now{};
    clock_gettime(clock, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Lets VmHWM start again from the resident memory of now.
bool resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

void write(HistoryRecordModel& records, const recordcells::RecordCells& cells) {
    for (const recordcells::RecordCell& cell : cells)
        records.setRecordCell(cell.column, cell.text);
}

// A read cycle's row as the replies write it, its readings varying from row to row. Columns 52 and
// 53, empty in the window, hold a text here too, so that every one of the 53 cells is written.
void addRow(HistoryRecordModel& records) {
    const int number = records.recordCount() + 1;
    records.addRow(QTime(0, 0).addSecs(number));
    livedata::PackState pack;
    pack.currentMilliamps = number % 3000 - 1500;
    pack.packMillivolts = 52800 + number % 100;
    pack.remainingMah = 87000 - number % 1000;
    pack.soc = 87;
    pack.flags = {0x80, 0x80, 0x01, 0x02};
    write(records, recordcells::packState(pack));
    livedata::DesignData design;
    design.designCapacityMah = 100000;
    design.cycleCount = 12;
    write(records, recordcells::designData(design));
    livedata::ChipState chip;
    chip.temperatures = {20, 21, 22, 23, 24, 25, 26, 27};
    write(records, recordcells::temperatures(chip));
    for (int first = 0; first < livedata::MAX_CELLS; first += livedata::CELLS_PER_BLOCK) {
        livedata::CellBlock block;
        block.firstCell = first;
        block.count = std::min(livedata::CELLS_PER_BLOCK, livedata::MAX_CELLS - first);
        for (int k = 0; k < block.count; ++k)
            block.millivolts[k] = static_cast<uint16_t>(3300 + (number + first + k) % 100);
        write(records, recordcells::cellVoltages(block));
    }
    write(records, {recordcells::switchState(recordcells::Switch::Heating, false),
                    recordcells::switchState(recordcells::Switch::Balancing, true)});
    records.setRecordCell(hc::SHOWN_COLUMNS + 1, QStringLiteral("x"));
    records.setRecordCell(hc::TEXTS_PER_ROW, QStringLiteral("y"));
}

struct Run {
    bool saved = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
    double guiCpuSeconds = 0;
    double longestGapMs = 0;
    int progressUpdates = 0;
    int rowsRecordedMeanwhile = 0;
};

Run exportOnce(HistoryPageView& page, HistoryRecordModel& records) {
    Run run;
    auto* workbookExport = page.findChild<WorkbookExport*>();
    QEventLoop loop;
    QObject::connect(workbookExport, &WorkbookExport::progressed, &loop, [&] { ++run.progressUpdates; });
    QObject::connect(workbookExport, &WorkbookExport::finished, &loop, [&](bool saved) {
        run.saved = saved;
        loop.quit();
    });
    QElapsedTimer sinceTick;
    QTimer ticks;
    QObject::connect(&ticks, &QTimer::timeout, [&] {
        run.longestGapMs = std::max(run.longestGapMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
    });
    QTimer cycles;
    QObject::connect(&cycles, &QTimer::timeout, [&] {
        addRow(records);
        ++run.rowsRecordedMeanwhile;
    });

    const double cpuStart = cpuSeconds();
    const double guiCpuStart = cpuSeconds(CLOCK_THREAD_CPUTIME_ID);
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start(TICK_MS);
    cycles.start(CYCLE_MS);
    page.findChild<QPushButton*>(QStringLiteral("pushButton_16"))->click();
    loop.exec();
    run.wallSeconds = clock.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds() - cpuStart;
    run.guiCpuSeconds = cpuSeconds(CLOCK_THREAD_CPUTIME_ID) - guiCpuStart;
    return run;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList arguments =
        benchArguments(argc, argv, "Exports a full history to a workbook and prints its time and memory.",
                       {{"WORKBOOK", "Where to keep the workbook (a scratch folder when omitted)."}});
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString path = arguments.isEmpty() ? scratch.filePath(QStringLiteral("report.xlsx"))
                                             : QFileInfo(arguments.first()).absoluteFilePath();
    Dialogs::setResponder([&](const Dialogs::Request&) { return Dialogs::Answer{true, path}; });

    HistoryRecordModel records;
    while (records.recordCount() < ROWS)
        addRow(records);
    HistoryPageView page;
    page.setModel(&records);
    page.resize(1200, 700);
    page.show();
    QCoreApplication::processEvents();

    const long residentBefore = statusKb("VmRSS");
    const bool peakKnown = resetPeakMemory();
    const Run run = exportOnce(page, records);
    const long peakAdded = statusKb("VmHWM") - residentBefore;

    if (!run.saved) {
        std::printf("export of %d rows: FAILED\n", ROWS);
        return 1;
    }
    std::printf("export of %d rows x %d texts: %.2f s wall (goal <= 4 s), %.2f s CPU besides the GUI "
                "thread's; workbook %.1f MB\n",
                ROWS, hc::TEXTS_PER_ROW, run.wallSeconds, run.cpuSeconds - run.guiCpuSeconds,
                QFileInfo(path).size() / 1048576.0);
    if (peakKnown)
        std::printf("peak memory added by the export: %.1f MB (goal <= 30 MB)\n", peakAdded / 1024.0);
    else
        std::printf("peak memory added by the export: unknown (/proc/self/clear_refs refused)\n");
    std::printf("longest gap between %d ms ticks of the GUI thread: %.1f ms (goal <= 50 ms); %d progress "
                "updates, %d rows recorded meanwhile\n",
                TICK_MS, run.longestGapMs, run.progressUpdates, run.rowsRecordedMeanwhile);
    return 0;
}
