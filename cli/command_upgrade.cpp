#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/interrupt_signals.h"
#include "cli/link_session.h"
#include "upgrade/transfer_steps.h"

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
        if (terminal && drawn)
            std::fputc('\n', stderr);
    }

private:
    void drawBar(int done) {
        const double seconds = std::max(clock.elapsed(), qint64(1)) / 1000.0;
        const double bytesPerSecond = done * firmware::PACKET_SIZE / seconds;
        const int filled = total > 0 ? BAR_WIDTH * done / total : BAR_WIDTH;
        const QString bar = QString(filled, QLatin1Char('#')) + QString(BAR_WIDTH - filled, QLatin1Char('.'));
        const QString left = done > 0
                                 ? QStringLiteral("%1 s left").arg(qRound(seconds * (total - done) / done))
                                 : QStringLiteral("--");
        std::fprintf(stderr, "\r[%s] %d/%d packets  %.0f B/s  %s   ", qUtf8Printable(bar), done, total,
                     bytesPerSecond, qUtf8Printable(left));
        std::fflush(stderr);
        drawn = true;
    }

    void writeLines(int done) {
        const int percent = total > 0 ? 100 * done / total : 100;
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

// Runs the transfer the board leads to its end; the last step taken says how it ended.
firmware::Step transfer(LinkSession& session, const firmware::Image& image, LinkSession::Outcome* outcome) {
    UpgradeProgress progress(image.packetCount());
    firmware::Step last;
    firmware::queueAnnouncement(session.link(), session.address(), image);
    *outcome = session.run([&](uint8_t cmd, const uint8_t* frame) {
        if (cmd == CMD_ID_WRITE_OTA_TOTAL)
            last = firmware::afterAnnouncementReply(frame, image);
        else if (cmd == CMD_ID_WRITE_OTA_DATA)
            last = firmware::afterPacketReply(frame, image);
        else
            return;
        if (last.kind == firmware::Step::SendPacket) {
            firmware::queuePacket(session.link(), session.address(), last.packet);
            if (last.packet.number > 0)
                progress.show(last.packet.number - 1);
        } else if (last.kind == firmware::Step::Finished) {
            progress.show(image.packetCount());
        }
    });
    progress.close();
    return last;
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
    LinkSession::Outcome outcome = LinkSession::Outcome::Done;
    const firmware::Step last = transfer(session, image, &outcome);
    if (outcome != LinkSession::Outcome::Done) {
        printError(session.describe(outcome));
        return exitcode::FAILED;
    }
    switch (last.kind) {
    case firmware::Step::Finished:
        printResult(QStringLiteral("upgrade successful"));
        return exitcode::OK;
    case firmware::Step::Refused:
        printError(firmware::refusalReason(last.status));
        return exitcode::FAILED;
    case firmware::Step::Malformed:
    case firmware::Step::SendPacket:
        break;
    }
    printError(QStringLiteral("the board's firmware reply was malformed"));
    return exitcode::FAILED;
}
