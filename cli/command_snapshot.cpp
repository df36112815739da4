/*
 * Takes a support snapshot through the session and saves it to the named file. The job delivers
 * the board's part; settings and log lines are added here before saving. The lines come from the
 * window's log if the working directory has one, otherwise from RunLines, which has been
 * collecting this run's messages since before the job.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "diagnostics/log_tail.h"
#include "diagnostics/snapshot_file.h"
#include "session/support_snapshot_job.h"

#include <QDateTime>
#include <QFileInfo>
#include <algorithm>

namespace {

// The window's log, in the working directory it runs in.
const char* const WINDOW_LOG = "log.txt";
const char* const OWN_LINES = "kelvane-cli";

// The diagnostic lines of this run, kept besides going where they went before, for a snapshot
// taken where no window has written its log.
class RunLines {
public:
    // Qt's message handler is a plain function with no argument for an object, so take finds its
    // instance through current. Only one RunLines may therefore live at a time.
    RunLines() : previous(qInstallMessageHandler(&take)) { current = this; }
    ~RunLines() {
        qInstallMessageHandler(previous);
        current = nullptr;
    }
    // Destroying a copy would put the old handler back and clear current while the original is
    // still collecting.
    RunLines(const RunLines&) = delete;
    RunLines& operator=(const RunLines&) = delete;

    QStringList last(int count) const { return lines.mid(std::max(0, lines.size() - count)); }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& message) {
        current->lines.append(
            QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) + message);
        if (current->previous)
            current->previous(type, context, message);
    }

    static RunLines* current;
    const QtMessageHandler previous;
    QStringList lines;
};

RunLines* RunLines::current = nullptr;

// Port, parameters and address are those of this run; the poll period is the stored one.
SnapshotSettings settingsOf(const CliOptions& options) {
    return {options.portName, options.parameters, settingsstore::pollSeconds(ConnectionSettings::load()),
            options.address};
}

} // namespace

int runSnapshot(LinkSession& session, const CliOptions& options) {
    const QString& path = options.commandArguments.first();
    const RunLines runLines;
    // 0 means that no number of cycles was given.
    SupportSnapshotJob job(options.cycles > 0 ? options.cycles : SupportSnapshotJob::DEFAULT_CYCLES);
    if (!session.runToEnd(job))
        return exitcode::FAILED;

    SupportSnapshot snapshot = job.snapshot();
    snapshot.settings = settingsOf(options);
    if (QFileInfo(QLatin1String(WINDOW_LOG)).isFile()) {
        snapshot.logSource = QLatin1String(WINDOW_LOG);
        snapshot.logLines = logtail::lastLines(QLatin1String(WINDOW_LOG), supportsnapshot::LOG_LINES);
    } else {
        snapshot.logSource = QLatin1String(OWN_LINES);
        snapshot.logLines = runLines.last(supportsnapshot::LOG_LINES);
    }
    QString error;
    if (!snapshotfile::save(path, snapshot, &error)) {
        printError(error);
        return exitcode::FAILED;
    }
    return exitcode::OK;
}
