// bench-health: the pack health estimators against the simulated pack, in simulated time. Prints
// plain lines: an accuracy table (each cell's resistance error after three simulated hours, for
// load steps of 2, 5, 10 and 20 A and read cycles 2, 3 and 5 s apart; all cells 0.8 mΩ, cell 7
// 3 mΩ), how many read cycles the test scenario needs over 20 seeds, the estimators' CPU time per
// read cycle of a 32-cell pack, and kelvane-cli health over a journal of ROWS rows (1,000,000 unless
// given) and one of a tenth of them: time, rows per second and peak memory.

#include "bench/bench_arguments.h"
#include "health/pack_health.h"
#include "history/csv_line.h"
#include "history/history_columns.h"
#include "history/history_journal.h"
#include "sim/board_process.h"
#include "support/history_row_texts.h"
#include "support/simulated_cycles.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace hc = historycolumns;

namespace {

// Cells count from 1 here and in the reports, while setCellResistance takes an index from 0.
constexpr int WEAK_CELL = 7;
constexpr double HEALTHY_MOHM = 0.8;
constexpr double WEAK_MOHM = 3.0;
// A fraction of the true value on either side: 0.72 to 0.88 mΩ passes for a healthy cell, 2.7 to
// 3.3 mΩ for the weak one.
constexpr double TOLERANCE = 0.10;
constexpr double ACCURACY_HOURS = 3;
constexpr int SCENARIO_SEEDS = 20;
constexpr int SCENARIO_POLL_MS = 3000;
constexpr double SCENARIO_SWING_MA = 10000;
constexpr int SCENARIO_MAX_CYCLES = 3000;
constexpr int CPU_CYCLES = 200000;
constexpr int DEFAULT_ROWS = 1000000;

double trueResistance(int cell) {
    return cell == WEAK_CELL ? WEAK_MOHM : HEALTHY_MOHM;
}

// Sets the resistance of all MAX_CELLS cells whatever the number in series, so the truth matches
// trueResistance for a 16-cell and a 32-cell pack alike. The swing is in milliamps and the poll
// interval in milliseconds.
SimulatedCycles simulatedPack(uint32_t seed, int pollMs, double swingMa, int cells) {
    SimulatedCycles cycles(seed, pollMs);
    cycles.setSeriesCells(cells);
    for (int cell = 1; cell <= packhealth::MAX_CELLS; ++cell)
        cycles.pack().setCellResistance(cell - 1, trueResistance(cell));
    cycles.pack().setLoadSteps(swingMa);
    return cycles;
}

double threadCpuSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// Every cell within ±10 % of its truth and cell 7 named weakest for its resistance.
bool foundEverything(const packhealth::HealthReport& report) {
    for (const packhealth::CellHealth& cell : report.cells) {
        // A cell still without an estimate counts as not found. The error is relative: 0.87 mΩ for
        // a 0.8 mΩ cell is off by 0.0875 and passes, 0.89 mΩ is off by 0.1125 and fails.
        if (!cell.resistance ||
            std::abs(cell.resistance->milliohms / trueResistance(cell.cell) - 1) > TOLERANCE)
            return false;
    }
    // The loop above passes trivially over a report without cells, so that case has to be turned
    // down here.
    return !report.cells.empty() && report.weakest.cell == WEAK_CELL &&
           report.weakest.reason == packhealth::WeakestReason::HighestResistance;
}

// Takes amps and seconds and scales both by 1000 for simulatedPack. The seed is 1 for each row, so
// rows differ only in swing and poll interval.
void accuracyRow(double swingA, int pollS) {
    SimulatedCycles cycles = simulatedPack(1, pollS * 1000, swingA * 1000, 16);
    packhealth::PackHealth health;
    while (cycles.nowMs() < ACCURACY_HOURS * 3600000)
        health.add(cycles.next());
    const packhealth::HealthReport report = health.report();
    std::printf("%4.0f A %2d s |", swingA, pollS);
    double worst = 0;
    for (const packhealth::CellHealth& cell : report.cells) {
        if (!cell.resistance) {
            // Six characters, as wide as a printed error and a heading of the table, so the
            // columns stay aligned.
            std::printf("    --");
            continue;
        }
        // Signed, in percent: 0.84 mΩ for a 0.8 mΩ cell prints +5.0. The worst column keeps the
        // size without the sign.
        const double error = 100 * (cell.resistance->milliohms / trueResistance(cell.cell) - 1);
        worst = std::max(worst, std::abs(error));
        std::printf(" %+5.1f", error);
    }
    if (report.hasResistance())
        std::printf(" | %5.1f | %d\n", worst, report.weakest.cell);
    else
        std::printf(" |    -- | -- (not enough current swing)\n");
}

void accuracyTable() {
    std::printf("Resistance error per cell in %%, after %.0f simulated hours (cells 0.8 mΩ, cell 7 3 mΩ, "
                "load steps):\n",
                ACCURACY_HOURS);
    std::printf("swing poll |");
    // Sixteen headings, to match the 16 cells accuracyRow simulates.
    for (int cell = 1; cell <= 16; ++cell)
        std::printf("  c%-3d", cell);
    std::printf(" | worst | weakest\n");
    for (double swing : {2.0, 5.0, 10.0, 20.0})
        for (int poll : {2, 3, 5})
            accuracyRow(swing, poll);
}

// The first cycle from which every cell stays within ±10 % and cell 7 stays named; 0 for never.
int cyclesToFindEverything(uint32_t seed) {
    SimulatedCycles cycles = simulatedPack(seed, SCENARIO_POLL_MS, SCENARIO_SWING_MA, 16);
    packhealth::PackHealth health;
    int since = 0;
    // Runs through all the cycles even after a success, because a later miss resets the count. If
    // cycles 40 to 50 pass, 51 fails and the rest pass, the result is 52.
    for (int k = 1; k <= SCENARIO_MAX_CYCLES; ++k) {
        health.add(cycles.next());
        if (!foundEverything(health.report()))
            since = 0;
        else if (since == 0)
            since = k;
    }
    return since;
}

void scenarioCycles() {
    std::vector<int> needed;
    for (uint32_t seed = 1; seed <= SCENARIO_SEEDS; ++seed)
        needed.push_back(cyclesToFindEverything(seed));
    // A seed that never settles gives 0 and sorts to the front, which is why looking at the first
    // entry is enough for the "never" note. With 20 seeds the median is entry 10, the upper of the
    // two middle ones.
    std::sort(needed.begin(), needed.end());
    std::printf(
        "\nTest scenario (10 A steps, 3 s cycles), cycles until every cell is within ±10 %% and cell 7 "
        "is named for good, %d seeds: fewest %d, median %d, most %d%s\n",
        SCENARIO_SEEDS, needed.front(), needed[needed.size() / 2], needed.back(),
        needed.front() == 0 ? " (0: never)" : "");
}

void cpuPerCycle() {
    SimulatedCycles cycles = simulatedPack(3, SCENARIO_POLL_MS, 20000, packhealth::MAX_CELLS);
    std::vector<packhealth::PackReading> readings;
    // The readings are simulated ahead of the timing, so the cost of the simulation stays out of
    // the figures.
    readings.reserve(CPU_CYCLES);
    for (int k = 0; k < CPU_CYCLES; ++k)
        readings.push_back(cycles.next());
    packhealth::PackHealth health;
    std::vector<double> each;
    // Reserved up front so that no push_back reallocates inside the timed loop.
    each.reserve(CPU_CYCLES);
    const double start = threadCpuSeconds();
    for (const packhealth::PackReading& reading : readings) {
        const double before = threadCpuSeconds();
        health.add(reading);
        each.push_back(threadCpuSeconds() - before);
    }
    // The mean covers the whole loop, clock reads and bookkeeping included, while the entries of
    // each span a single add.
    const double perCycle = (threadCpuSeconds() - start) / CPU_CYCLES;
    std::sort(each.begin(), each.end());
    // For 200,000 sorted entries this is index 199,800, leaving 199 slower ones above it.
    const double p999 = each[each.size() * 999 / 1000];
    constexpr int REPORTS = 10000;
    const double reportStart = threadCpuSeconds();
    int named = 0;
    // Summing the weakest cell puts each report to use. Divided by REPORTS it gives the cell back
    // when all reports agree: 70,000 / 10,000 = 7.
    for (int k = 0; k < REPORTS; ++k)
        named += health.report().weakest.cell;
    const double perReport = (threadCpuSeconds() - reportStart) / REPORTS;
    std::printf("\nCPU per read cycle of 32 cells (%d cycles, the clock read around each): mean %.2f µs, "
                "99.9th percentile %.1f µs, longest %.1f µs; a report of all cells %.1f µs (weakest %d)\n",
                CPU_CYCLES, perCycle * 1e6, p999 * 1e6, each.back() * 1e6, perReport * 1e6, named / REPORTS);
}

// A journal of the simulated 16-cell pack as the window writes it, read every 3 s.
QString writeJournal(const QTemporaryDir& folder, int rows) {
    const QDateTime start({2025, 1, 1}, {0, 0, 0});
    const QString path = folder.filePath(HistoryJournal::fileNameFor(start));
    QFile file(path);
    // An empty path tells cliOverJournal that the journal could not be written.
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    QStringList header = hc::headerLabels();
    // The labels are padded with empty texts up to TEXTS_PER_ROW before the header line is
    // written.
    while (header.size() < hc::TEXTS_PER_ROW)
        header << QString();
    // The UTF-8 byte order mark goes in once, ahead of the header.
    file.write("\xEF\xBB\xBF" + csvLine(header));
    SimulatedCycles cycles = simulatedPack(5, SCENARIO_POLL_MS, SCENARIO_SWING_MA, 16);
    for (int k = 0; k < rows; ++k) {
        const packhealth::PackReading reading = cycles.next();
        // Only the time of day is passed on, so it wraps at midnight, after 28,800 rows at 3 s
        // each.
        const QTime time = start.addMSecs(reading.timeMs).time();
        file.write(csvLine(historyRowTexts(reading, k + 1, time)));
    }
    // The file closes as it goes out of scope here, which flushes the last rows before the caller
    // starts a reader.
    return path;
}

struct CliRun {
    double wallSeconds = 0;
    double cpuSeconds = 0;
    long peakKb = 0;
    // Stays -1 unless the child exits by itself.
    int status = -1;
};

// Runs the program in a child process and waits for it, so that wait4 can hand over the resource
// use of that one child. Both strings are converted before the fork, which leaves the child only
// system calls to make.
CliRun runHealth(const QString& journal) {
    const QByteArray program = (BoardProcess::binDir() + QStringLiteral("/kelvane-cli")).toLocal8Bit();
    const QByteArray path = journal.toLocal8Bit();
    timespec started{};
    clock_gettime(CLOCK_MONOTONIC, &started);
    const pid_t child = fork();
    if (child == 0) {
        const int quiet = ::open("/dev/null", O_WRONLY);
        dup2(quiet, STDOUT_FILENO);
        execl(program.constData(), program.constData(), "health", "--json", path.constData(), nullptr);
        // Reached only when execl fails. _exit skips the exit handlers and the stdio flush, so
        // output the parent still has buffered isn't printed twice; the parent then sees status
        // 127.
        _exit(127);
    }
    CliRun run;
    int status = 0;
    rusage usage{};
    wait4(child, &status, 0, &usage);
    timespec ended{};
    clock_gettime(CLOCK_MONOTONIC, &ended);
    // The nanosecond difference may be negative and still adds up: from 10.9 s to 12.1 s is 2 -
    // 0.8 = 1.2 s.
    run.wallSeconds = double(ended.tv_sec - started.tv_sec) + (ended.tv_nsec - started.tv_nsec) / 1e9;
    run.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    // Linux gives ru_maxrss in kilobytes, the unit printed.
    run.peakKb = usage.ru_maxrss;
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

bool cliOverJournal(int rows) {
    // Deletes the journal with the folder on return, so it has to outlive the run of the child.
    QTemporaryDir folder;
    const QString journal = writeJournal(folder, rows);
    if (journal.isEmpty()) {
        std::fprintf(stderr, "bench-health: cannot write a journal in %s\n", qUtf8Printable(folder.path()));
        return false;
    }
    const CliRun run = runHealth(journal);
    if (run.status != 0) {
        std::fprintf(stderr, "bench-health: kelvane-cli health exited with %d\n", run.status);
        return false;
    }
    std::printf("kelvane-cli health over %d rows (%.0f MB): %.2f s wall, %.2f s CPU, %.0f rows/s, peak "
                "memory %ld kB\n",
                rows, QFileInfo(journal).size() / 1e6, run.wallSeconds, run.cpuSeconds,
                rows / run.wallSeconds, run.peakKb);
    return true;
}

} // namespace

int main(int argc, char* argv[]) {
    const QStringList arguments = benchArguments(
        argc, argv, "The pack health estimators: accuracy, CPU per read cycle, kelvane-cli health.",
        {{"ROWS", "Rows of the journal kelvane-cli health reads (1000000)."}});
    QCoreApplication app(argc, argv);
    bool ok = true;
    const int rows = arguments.isEmpty() ? DEFAULT_ROWS : arguments.first().toInt(&ok);
    // toInt clears ok for text that is no number or doesn't fit an int; zero and negative counts
    // are turned away as well.
    if (!ok || rows <= 0) {
        std::fprintf(stderr, "bench-health: ROWS must be a number above 0\n");
        return EXIT_FAILURE;
    }
    accuracyTable();
    scenarioCycles();
    cpuPerCycle();
    std::printf("\n");
    // The smaller journal goes first, and a failure there skips the full one.
    return cliOverJournal(rows / 10) && cliOverJournal(rows) ? EXIT_SUCCESS : EXIT_FAILURE;
}
