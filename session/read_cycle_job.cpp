#include "session/read_cycle_job.h"

#include "link/serial_port_manager.h"
#include "session/board_session.h"

void ReadCycleJob::start(BoardSession& session) {
    cycle = {};
    session.sendReadCycle(mode);
}

void ReadCycleJob::takeReply(BoardSession&, const Reply& reply) {
    cycle.take(reply);
}

void ReadCycleJob::batchDrained(BoardSession& session) {
    session.finishJob(completeCycleResult(cycle));
}

JobResult completeCycleResult(const LiveSnapshot& cycle) {
    const QStringList absent = cycle.missing();
    if (absent.isEmpty())
        return {};
    return {JobResult::Refused,
            QStringLiteral("the board's replies were incomplete: ") + absent.join(QStringLiteral(", "))};
}

void VersionJob::start(BoardSession& session) {
    session.link().ReadVersion(session.address());
    session.sendBatch(MODE_SINGLE_READ, 1);
}

void VersionJob::takeReply(BoardSession&, const Reply& reply) {
    if (reply.command != CMD_READ_VERSION)
        return;
    version = livedata::decodeVersion(reply.data());
    answered = true;
}

void VersionJob::batchDrained(BoardSession& session) {
    if (answered)
        session.finishJob({});
    else
        session.finishJob({JobResult::Refused, QStringLiteral("the board's version reply was malformed")});
}
