#include "cli/link_session.h"

#include "cli/console.h"
#include "link/port_reconnector.h"

#include <QEventLoop>

namespace {

// What the user can do about a port that would not open.
QString openFailureReason(SerialPortManager& manager, const QString& portName) {
    const QString device = portaccess::devicePath(portName);
    switch (manager.openFailure()) {
    case PortOpenFailure::NoAccess:
        return QStringLiteral("you have no permission to read and write %1; get it with "
                              "\"sudo usermod -aG dialout $USER\", then log out and log in again")
            .arg(device);
    case PortOpenFailure::InUse:
        return QStringLiteral("%1 is in use by another program").arg(device);
    default:
        return manager.transport().errorString();
    }
}

} // namespace

LinkSession::LinkSession(const QString& portName, const SerialParameters& parameters, uint8_t address)
    : portName(portName), parameters(parameters), boardAddress(address) {
    QObject::connect(&manager.transport(), &Transport::readyRead, &manager,
                     &SerialPortManager::receiveFromPort);
}

bool LinkSession::open(QString& error) {
    if (!isAcceptedPortName(portName)) {
        error = QStringLiteral("cannot open port %1: not a serial port name").arg(portName);
        return false;
    }
    if (!manager.openPort(portName, parameters)) {
        error = QStringLiteral("cannot open port %1: %2").arg(portName, openFailureReason(manager, portName));
        return false;
    }
    return true;
}

LinkSession::Outcome LinkSession::run(const ReplyHandler& onReply) {
    if (interrupted) {
        manager.StopSend();
        return Outcome::Interrupted;
    }
    if (!manager.IsOpen()) {
        manager.StopSend();
        return Outcome::PortLost;
    }
    QEventLoop loop;
    bool finished = false;
    Outcome outcome = Outcome::Done;
    const auto finish = [&](Outcome how) {
        outcome = how;
        finished = true;
        loop.quit();
    };
    QObject context;
    QObject::connect(&manager, &SerialPortManager::callback, &context, [&](uint8_t cmd, void* reply) {
        if (onReply)
            onReply(cmd, static_cast<const uint8_t*>(reply));
    });
    QObject::connect(&manager, &SerialPortManager::ReadEepromEvent, &context, [&] { finish(Outcome::Done); });
    QObject::connect(&manager, &SerialPortManager::OpFailEvent, &context, [&] {
        manager.StopSend();
        finish(Outcome::NoReply);
    });
    QObject::connect(&manager, &SerialPortManager::PortLostEvent, &context,
                     [&] { finish(Outcome::PortLost); });
    stopRunning = [&] {
        manager.StopSend();
        finish(Outcome::Interrupted);
    };
    manager.StartSend();
    if (!finished)
        loop.exec();
    stopRunning = nullptr;
    return outcome;
}

bool LinkSession::waitForPortBack() {
    if (interrupted)
        return false;
    PortReconnector reconnector(manager);
    QEventLoop loop;
    QObject::connect(&reconnector, &PortReconnector::reopened, &loop, &QEventLoop::quit);
    stopWaiting = [&] { loop.quit(); };
    reconnector.start(portName);
    loop.exec();
    stopWaiting = nullptr;
    if (!manager.IsOpen())
        return false;
    printError(QStringLiteral("the port %1 is back").arg(portName));
    return true;
}

void LinkSession::interrupt() {
    interrupted = true;
    if (stopRunning)
        stopRunning();
    if (stopWaiting)
        stopWaiting();
}

bool LinkSession::runToEnd(const ReplyHandler& onReply) {
    const Outcome outcome = run(onReply);
    if (outcome == Outcome::Done)
        return true;
    printError(describe(outcome));
    return false;
}

QString LinkSession::describe(Outcome outcome) const {
    switch (outcome) {
    case Outcome::Done:
        return QStringLiteral("done");
    case Outcome::NoReply:
        return QStringLiteral("no reply from the board");
    case Outcome::PortLost:
        return QStringLiteral("lost the port %1").arg(portName);
    case Outcome::Interrupted:
        return QStringLiteral("interrupted");
    }
    return {};
}
