#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/cycle_recorder.h"
#include "cli/interrupt_signals.h"
#include "cli/link_session.h"
#include "session/read_cycle_job.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QTimer>
#include <cmath>

namespace {

// One read cycle, printed as one line of JSON. An interrupted cycle prints nothing.
int readCycle(LinkSession& session, CycleRecorder& recorder) {
    ReadCycleJob cycle;
    const JobResult result = recorder.run(session, cycle);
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

// Waits until the period that started with `cycleStart` is over, or until an interrupt.
void waitForNextCycle(const QElapsedTimer& cycleStart, qint64 periodMs, InterruptSignals& interrupts) {
    const qint64 remaining = periodMs - cycleStart.elapsed();
    if (remaining <= 0)
        return;
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(remaining), &loop, &QEventLoop::quit);
    QObject::connect(&interrupts, &InterruptSignals::interrupted, &loop, &QEventLoop::quit);
    loop.exec();
}

// A logger: a cycle that fails is reported and the next one runs; a lost port is opened again as
// soon as it is back.
int readRepeatedly(LinkSession& session, double everySeconds, CycleRecorder& recorder) {
    InterruptSignals interrupts;
    if (!interrupts.isWatching()) {
        printError(QStringLiteral("cannot watch for interrupts"));
        return exitcode::FAILED;
    }
    QObject::connect(&interrupts, &InterruptSignals::interrupted, [&session] { session.interrupt(); });
    const auto periodMs = static_cast<qint64>(std::llround(everySeconds * 1000));
    QElapsedTimer cycleStart;
    while (!session.isInterrupted()) {
        cycleStart.start();
        readCycle(session, recorder);
        if (!session.link().IsOpen() && !session.waitForPortBack())
            break;
        waitForNextCycle(cycleStart, periodMs, interrupts);
    }
    return exitcode::OK;
}

} // namespace

int runRead(LinkSession& session, const CliOptions& options) {
    CycleRecorder recorder(options.csvFile, options.workbookFile);
    QString error;
    if (!recorder.open(error)) {
        printError(error);
        return exitcode::FAILED;
    }
    const int status = options.everySeconds > 0 ? readRepeatedly(session, options.everySeconds, recorder)
                                                : readCycle(session, recorder);
    if (!recorder.finish(error)) {
        printError(error);
        return exitcode::FAILED;
    }
    return recorder.csvHasFailed() ? exitcode::FAILED : status;
}
