#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt_signals.h"
#include "cli/link_session.h"
#include "history/cycle_recorder.h"
#include "history/record_model.h"
#include "session/board_poller.h"
#include "session/read_cycle_job.h"

#include <QEventLoop>
#include <QJsonDocument>
#include <memory>

namespace {

// The cycles of `read`, recorded as the window's history records them when a file is asked for.
// A CSV file that cannot take a row is said at once on stderr; reading goes on.
class ReadRecording {
public:
    explicit ReadRecording(const CliOptions& options)
        : recorder(records, options.csvFile, options.workbookFile) {}

    bool open(QString& error) { return recorder.open(error); }
    void record(const ReadCycleJob& cycle) {
        QString error;
        if (recorder.writesFiles() && !recorder.record(cycle.row(), error))
            printError(error + QStringLiteral("; it ends with the last whole row, reading goes on"));
    }
    bool finish(QString& error) { return recorder.finish(error); }
    bool csvHasFailed() const { return recorder.csvHasFailed(); }

private:
    HistoryRecordModel records;
    CycleRecorder recorder;
};

// A cycle that ended, recorded and printed as one line of JSON. An interrupted cycle prints
// nothing.
int report(LinkSession& session, const ReadCycleJob& cycle, const JobResult& result,
           ReadRecording& recording) {
    recording.record(cycle);
    if (result.status == JobResult::Cancelled)
        return exitcode::OK;
    if (!result.ok()) {
        printError(session.describe(result));
        return exitcode::FAILED;
    }
    const QJsonDocument document(cycle.snapshot().toJson(session.board().image().bytes()));
    printResult(QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
    return exitcode::OK;
}

int readOnce(LinkSession& session, ReadRecording& recording) {
    ReadCycleJob cycle;
    const JobResult result = session.run(cycle);
    return report(session, cycle, result, recording);
}

// A logger: a cycle that fails is reported and the next one runs; a lost port is opened again as
// soon as it is back. An interrupt ends the cycle that runs, and the run with it.
int readRepeatedly(LinkSession& session, double everySeconds, ReadRecording& recording) {
    InterruptSignals interrupts;
    if (!interrupts.isWatching()) {
        printError(QStringLiteral("cannot watch for interrupts"));
        return exitcode::FAILED;
    }
    BoardSession& board = session.board();
    BoardPoller poller(board);
    QEventLoop loop;
    std::unique_ptr<ReadCycleJob> cycle;
    QObject::connect(&poller, &BoardPoller::cycleDue, &loop, [&] {
        // A cycle falls due only once the session is idle: the cycle before has had its end.
        cycle = std::make_unique<ReadCycleJob>();
        QObject::connect(cycle.get(), &BoardJob::finished, &loop, [&](const JobResult& result) {
            report(session, *cycle, result, recording);
            if (session.isInterrupted())
                loop.quit();
        });
        board.start(*cycle);
    });
    QObject::connect(&board, &BoardSession::portBack, &loop, [](const QString& port) {
        printError(QStringLiteral("the port %1 is back").arg(port));
    });
    QObject::connect(&interrupts, &InterruptSignals::interrupted, &loop, [&] {
        poller.stop();
        session.interrupt();
        if (!cycle || cycle->isFinished())
            loop.quit();
    });
    poller.start(everySeconds);
    loop.exec();
    return exitcode::OK;
}

} // namespace

int runRead(LinkSession& session, const CliOptions& options) {
    ReadRecording recording(options);
    QString error;
    if (!recording.open(error)) {
        printError(error);
        return exitcode::FAILED;
    }
    const int status = options.everySeconds > 0 ? readRepeatedly(session, options.everySeconds, recording)
                                                : readOnce(session, recording);
    if (!recording.finish(error)) {
        printError(error);
        return exitcode::FAILED;
    }
    return recording.csvHasFailed() ? exitcode::FAILED : status;
}
