#pragma once

#include "link/serial_port_manager.h"
#include "monitor/read_cycle.h"

#include <QByteArray>
#include <QList>
#include <QObject>

// A reply of the length its request's command has, from the request's address, every data byte
// 0x11.
inline QByteArray replyTo(const QByteArray& request) {
    const auto cmd = static_cast<uint8_t>(request[2]);
    const int length = protocol::requiredReplyLength(cmd);
    return protocol::buildFrame(static_cast<uint8_t>(request[1]), cmd,
                                QByteArray(length == protocol::ANY_LENGTH ? 1 : length, '\x11'));
}

// The request frames of one read cycle of the board at the address, in order.
inline QList<QByteArray> cycleRequests(uint8_t address) {
    SerialPortManager source;
    QList<QByteArray> requests;
    QObject::connect(&source, &SerialPortManager::SendDataEvent,
                     [&](const QByteArray& request) { requests << request; });
    readcycle::queueRequests(source, address);
    source.OnReplyTimeout(); // the port is closed: this only reports the head as written
    while (source.queuedRequests() > 0)
        source.ReceiveData(replyTo(requests.last()));
    return requests;
}
