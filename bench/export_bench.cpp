// bench-export: "导出文档" of the history page with 100,000 rows of 53 short texts. Prints plain
// lines: the time from the click to the finished file (wall and process CPU), the peak memory the
// export adds, and the longest gap between the ticks of a 10 ms timer of the GUI thread while a
// row is recorded every 200 ms as read cycles do meanwhile.
// bench-export FILE keeps the workbook in FILE; otherwise it goes to a scratch folder.

#include "app/dialogs.h"
#include "history/history_columns.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "history/workbook_export.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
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

double cpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// A field of /proc/self/status in kB.
long statusKb(const QByteArray& field) {
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').first().toLong();
    }
    return 0;
}

// Lets VmHWM start again from the resident memory of now.
bool resetPeakMemory() {
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

QStringList rowTexts(int number) {
    QStringList texts{QString::number(number),
                      QTime(0, 0).addSecs(number).toString(QStringLiteral("hh:mm:ss")),
                      "52.800V",
                      "-1.500A",
                      "87%",
                      "87000mAh",
                      "100000mAh",
                      "12",
                      "放电",
                      "放电FET",
                      "充电FET",
                      "电芯压差",
                      "电池低电压",
                      "关闭",
                      "开启"};
    for (int i = 0; i < hc::TEMPERATURE_COLUMNS; ++i)
        texts << QStringLiteral("%1℃").arg(20 + i);
    for (int i = 0; i < hc::CELL_COLUMNS; ++i)
        texts << QStringLiteral("3.%1V").arg(300 + (number + i) % 100);
    texts << QStringLiteral("x") << QStringLiteral("y");
    return texts;
}

void addRow(HistoryRecordModel& records) {
    const QStringList texts = rowTexts(records.recordCount() + 1);
    records.addRow();
    for (int column = 1; column <= texts.size(); ++column)
        records.setRecordCell(column, texts.at(column - 1));
}

struct Run {
    bool saved = false;
    double wallSeconds = 0;
    double cpuSeconds = 0;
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
    QElapsedTimer clock;
    clock.start();
    sinceTick.start();
    ticks.start(TICK_MS);
    cycles.start(CYCLE_MS);
    page.form().pushButton_16->click();
    loop.exec();
    run.wallSeconds = clock.nsecsElapsed() / 1e9;
    run.cpuSeconds = cpuSeconds() - cpuStart;
    return run;
}

} // namespace

int main(int argc, char* argv[]) {
    if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir scratch;
    const QString path = argc > 1 ? QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath()
                                  : scratch.filePath(QStringLiteral("report.xlsx"));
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
    std::printf(
        "export of %d rows x %d texts: %.2f s wall, %.2f s process CPU (goal <= 4 s); workbook %.1f MB\n",
        ROWS, hc::TEXTS_PER_ROW, run.wallSeconds, run.cpuSeconds, QFileInfo(path).size() / 1048576.0);
    if (peakKnown)
        std::printf("peak memory added by the export: %.1f MB (goal <= 30 MB)\n", peakAdded / 1024.0);
    else
        std::printf("peak memory added by the export: unknown (/proc/self/clear_refs refused)\n");
    std::printf("longest gap between %d ms ticks of the GUI thread: %.1f ms (goal <= 50 ms); %d progress "
                "updates, %d rows recorded meanwhile\n",
                TICK_MS, run.longestGapMs, run.progressUpdates, run.rowsRecordedMeanwhile);
    return 0;
}
