/*
 * Makes an asynchronous board session look blocking: run starts a job and spins a local event loop
 * until the job reports its end. Call open first; without an open port run returns PortLost and
 * starts nothing. An interrupt is sticky: it cancels the current job and makes each later run
 * return Cancelled at once.
 */
#include "cli/link_session.h"

#include "cli/console.h"

#include <QEventLoop>

LinkSession::LinkSession(const QString& portName, const SerialParameters& parameters, uint8_t address)
    : portName(portName), parameters(parameters) {
    session.setAddress(address);
}

bool LinkSession::open(QString& error) {
    QString reason;
    if (session.open(portName, parameters, &reason))
        return true;
    error = QStringLiteral("cannot open port %1: %2").arg(portName, reason);
    return false;
}

JobResult LinkSession::run(BoardJob& job) {
    if (interrupted)
        return {JobResult::Cancelled, {}};
    if (!session.isOpen())
        return {JobResult::PortLost, {}};
    QEventLoop loop;
    QObject::connect(&job, &BoardJob::finished, &loop, &QEventLoop::quit);
    if (!session.start(job))
        return {JobResult::Refused, QStringLiteral("another operation is running")};
    // A job may finish inside start. Its signal has then already gone to a loop that was not
    // running, where quit has no effect, and exec would wait forever.
    if (!job.isFinished())
        loop.exec();
    return job.result();
}

void LinkSession::interrupt() {
    interrupted = true;
    session.cancel();
}

bool LinkSession::runToEnd(BoardJob& job) {
    const JobResult result = run(job);
    if (result.ok())
        return true;
    printError(describe(result));
    return false;
}

QString LinkSession::describe(const JobResult& result) const {
    switch (result.status) {
    case JobResult::Done:
        return QStringLiteral("done");
    case JobResult::NoReply:
        return QStringLiteral("no reply from the board");
    case JobResult::LineUnsettled:
        return QStringLiteral("the board kept answering earlier requests and never the line check; "
                              "try again once it is quiet");
    case JobResult::PortClosed:
    case JobResult::PortLost:
        return QStringLiteral("lost the port %1").arg(portName);
    case JobResult::Cancelled:
        return QStringLiteral("interrupted");
    // Refused uses the message that came with the result, such as "another operation is running"
    // from run.
    case JobResult::Refused:
        break;
    }
    return result.message;
}
