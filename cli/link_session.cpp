#include "cli/link_session.h"

#include "cli/console.h"
#include "link/port_access.h"
#include "link/port_reconnector.h"

#include <QEventLoop>

LinkSession::LinkSession(const QString& portName, const SerialParameters& parameters, uint8_t address)
    : portName(portName), parameters(parameters) {
    session.setAddress(address);
    SerialPortManager& manager = session.link();
    QObject::connect(&manager.transport(), &Transport::readyRead, &manager,
                     &SerialPortManager::receiveFromPort);
}

bool LinkSession::open(QString& error) {
    if (!isAcceptedPortName(portName)) {
        error = QStringLiteral("cannot open port %1: not a serial port name").arg(portName);
        return false;
    }
    if (!link().openPort(portName, parameters)) {
        error = QStringLiteral("cannot open port %1: %2")
                    .arg(portName, portaccess::explain(link().openFailure(), portName,
                                                       link().transport().errorString()));
        return false;
    }
    return true;
}

JobResult LinkSession::run(BoardJob& job, const ReplyHandler& onReply) {
    if (interrupted)
        return {JobResult::Cancelled, {}};
    if (!link().IsOpen())
        return {JobResult::PortLost, {}};
    QEventLoop loop;
    QObject context;
    if (onReply)
        QObject::connect(&link(), &SerialPortManager::callback, &context, onReply);
    QObject::connect(&job, &BoardJob::finished, &loop, &QEventLoop::quit);
    if (!session.start(job))
        return {JobResult::Refused, QStringLiteral("another operation is running")};
    if (!job.isFinished())
        loop.exec();
    return job.result();
}

bool LinkSession::waitForPortBack() {
    if (interrupted)
        return false;
    PortReconnector reconnector(link());
    QEventLoop loop;
    QObject::connect(&reconnector, &PortReconnector::reopened, &loop, &QEventLoop::quit);
    stopWaiting = [&] { loop.quit(); };
    reconnector.start(portName);
    loop.exec();
    stopWaiting = nullptr;
    if (!link().IsOpen())
        return false;
    printError(QStringLiteral("the port %1 is back").arg(portName));
    return true;
}

void LinkSession::interrupt() {
    interrupted = true;
    session.cancel();
    if (stopWaiting)
        stopWaiting();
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
    case JobResult::Refused:
        break;
    }
    return result.message;
}
