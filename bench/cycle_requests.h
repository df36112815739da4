#pragma once

#include "link/serial_port_manager.h"
#include "link/serial_transport.h"
#include "monitor/read_cycle.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSerialPort>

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

// The serial port under the link, for a client that speaks without it.
inline QSerialPort& serialPortOf(SerialPortManager& link) {
    return static_cast<SerialTransport&>(link.transport()).serialPort();
}

// One exchange of a bare client: the request written, then blocked until its whole reply is in.
// The reply, or nothing when the line stays silent for waitMs.
inline QByteArray bareExchange(QSerialPort& port, const QByteArray& request, int waitMs) {
    port.write(request);
    port.flush();
    QByteArray reply;
    while (reply.size() < protocol::HEADER_SIZE ||
           reply.size() < static_cast<uint8_t>(reply[3]) + protocol::FRAME_OVERHEAD) {
        if (!port.waitForReadyRead(waitMs))
            return {};
        reply += port.readAll();
    }
    return reply;
}
