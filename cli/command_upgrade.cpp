/*
 * Transfers a firmware file to the board and shows the progress. The file is checked and loaded
 * completely before the transfer begins, so an unusable one never reaches the board. During
 * session.run the job's progressChanged signal drives UpgradeProgress, and an interrupt is handed
 * to the session, so the run still ends by returning a result. Progress goes to stderr, apart from
 * the final result.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/interrupt_signals.h"
#include "cli/link_session.h"
#include "session/firmware_job.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <algorithm>
#include <cstdio>
#include <unistd.h>

namespace {

constexpr int BAR_WIDTH = 30;
constexpr int PERCENT_STEP = 10;

// Packets done out of the total on stderr: a bar redrawn in place on a terminal (with bytes per
// second and the time left), otherwise one line per 10 %.
class UpgradeProgress {
public:
    // The clock starts here, so the rate and the time left are averages that include whatever
    // passes before the first packet.
    explicit UpgradeProgress(int totalPackets) : total(totalPackets), terminal(::isatty(STDERR_FILENO) == 1) {
        clock.start();
    }

    void show(int done) {
        if (terminal)
            drawBar(done);
        else
            writeLines(done);
    }

    // Ends the bar's line so that what follows starts on a line of its own.
    void close() {
        // A transfer that ends before its first progress has drawn no bar and gets no empty line.
        if (terminal && drawn)
            std::fputc('\n', stderr);
    }

private:
    void drawBar(int done) {
        // Counts at least one millisecond, which keeps the division for the rate away from zero.
        const double seconds = std::max(clock.elapsed(), qint64(1)) / 1000.0;
        const double bytesPerSecond = done * firmware::PACKET_SIZE / seconds;
        // Multiplied before dividing, as whole numbers: 45 of 100 packets give 30 * 45 / 100 = 13
        // marks and 17 dots. A total of 0 shows a full bar instead of dividing by it.
        const int filled = total > 0 ? BAR_WIDTH * done / total : BAR_WIDTH;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(BAR_WIDTH - filled, QLatin1Char('.'));
        // Assumes the average pace holds: 40 of 100 packets after 20 s leave 20 * 60 / 40 = 30 s.
        // Before the first packet there is no pace to go by.
        const QString left = done > 0
                                 ? QStringLiteral("%1 s left").arg(qRound(seconds * (total - done) / done))
                                 : QStringLiteral("--");
        // \r returns to the start of the line without clearing it; the blanks at the end cover
        // what a slightly longer text left behind.
        std::fprintf(stderr, "\r[%s] %d/%d packets  %.0f B/s  %s   ", qUtf8Printable(bar), done, total,
                     bytesPerSecond, qUtf8Printable(left));
        std::fflush(stderr);
        drawn = true;
    }

    void writeLines(int done) {
        const int percent = total > 0 ? 100 * done / total : 100;
        // A loop, because one packet can pass several steps: with 4 packets the first reaches 25 %
        // and writes the lines for 10 and 20. nextPercent then stands at 30, so no step is written
        // twice.
        while (nextPercent <= percent) {
            std::fprintf(stderr, "upgrade: %d%% (%d/%d packets)\n", nextPercent, done, total);
            nextPercent += PERCENT_STEP;
        }
    }

    const int total;
    const bool terminal;
    QElapsedTimer clock;
    bool drawn = false;
    int nextPercent = PERCENT_STEP;
};

// Yields an empty text for None; the caller asks only when there is a problem.
QString loadProblemText(firmware::LoadProblem problem, const QString& path) {
    switch (problem) {
    case firmware::LoadProblem::Missing:
        return QStringLiteral("%1: the file is empty").arg(path);
    case firmware::LoadProblem::Unreadable:
        return QStringLiteral("%1: cannot be read completely").arg(path);
    case firmware::LoadProblem::TooLarge:
        return QStringLiteral("%1: file too large (at most %2 bytes, %3 packets of %4)")
            .arg(path)
            .arg(firmware::MAX_IMAGE_SIZE)
            .arg(firmware::MAX_PACKETS)
            .arg(firmware::PACKET_SIZE);
    case firmware::LoadProblem::None:
        break;
    }
    return QString();
}

} // namespace

int runUpgrade(LinkSession& session, const CliOptions& options) {
    const QString& path = options.commandArguments.first();
    const QString problem = inputFileProblem(path);
    if (!problem.isEmpty()) {
        printError(problem);
        return exitcode::FAILED;
    }
    const firmware::Loaded loaded = firmware::load(path);
    if (loaded.problem != firmware::LoadProblem::None) {
        printError(loadProblemText(loaded.problem, path));
        return exitcode::FAILED;
    }
    const firmware::Image& image = loaded.image;
    std::fprintf(stderr, "upgrade: %s, %u bytes, %d packets, CRC-8 0x%02X, sum 0x%04X\n",
                 qUtf8Printable(QFileInfo(path).fileName()), image.size(), image.packetCount(), image.crc(),
                 image.sum());

    InterruptSignals interrupts;
    QObject::connect(&interrupts, &InterruptSignals::interrupted, [&session] { session.interrupt(); });
    FirmwareJob transfer(image);
    UpgradeProgress progress(image.packetCount());
    QObject::connect(&transfer, &BoardJob::progressChanged, [&progress](int done) { progress.show(done); });
    const JobResult result = session.run(transfer);
    // Comes before either outcome is printed, so the message does not run on behind the bar.
    progress.close();
    if (!result.ok()) {
        printError(session.describe(result));
        return exitcode::FAILED;
    }
    printResult(QStringLiteral("upgrade successful"));
    return exitcode::OK;
}
