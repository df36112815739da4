#include "support/loopback_link.h"

namespace loopback {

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
