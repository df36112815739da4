/*
 * Prepares a link to the simulated board and runs jobs over it. A session connects the reading of
 * replies and adds the faults before it opens the line, so both are in place for the first
 * exchange.
 */
#include "support/loopback_link.h"

#include <QSignalSpy>

namespace loopback {

// The cast is unchecked, so the link must have been built on a LoopbackTransport.
LoopbackTransport& board(SerialPortManager& link) {
    return static_cast<LoopbackTransport&>(link.transport());
}

bool addFaults(SerialPortManager& link, const QStringList& faults) {
    bool parsed = true;
    for (const QString& text : faults) {
        FaultRule rule;
        QString error;
        parsed = parsed && FaultRule::parse(text, &rule, &error);
        board(link).addFault(rule);
    }
    return parsed;
}

void readReplies(SerialPortManager& link) {
    QObject::connect(&link.transport(), &Transport::readyRead, &link, &SerialPortManager::receiveFromPort);
}

bool open(SerialPortManager& link, const SerialParameters& parameters) {
    return link.openPort(QStringLiteral("loopback"), parameters);
}

} // namespace loopback

LoopbackSession::LoopbackSession(const QStringList& faults) {
    loopback::readReplies(link());
    const bool parsed = loopback::addFaults(link(), faults);
    // The line is opened even when a fault did not parse; the session then just reports that it is
    // not ready.
    ready = loopback::open(link()) && parsed;
}

JobResult LoopbackSession::run(BoardJob& job) {
    // The spy has to exist before the start, and isFinished is asked before waiting, because a job
    // that ends inside start would leave nothing to wait for.
    QSignalSpy finished(&job, &BoardJob::finished);
    if (!session.start(job))
        return {JobResult::Refused, QStringLiteral("the session is busy")};
    if (!job.isFinished() && !finished.wait(JOB_TIMEOUT_MS))
        return {JobResult::Refused, QStringLiteral("the job did not end")};
    return job.result();
}
