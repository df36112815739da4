/*
 * Connects the host's transport interface to a simulated board inside the same process. write()
 * passes the bytes to the board end and queues its answers, a single-shot timer moves one queued
 * write at a time into received, and readAll() hands that over.
 */
#include "sim/loopback_transport.h"

#include <utility>

LoopbackTransport::LoopbackTransport(uint32_t seed) : end(seed) {
    delivery.setSingleShot(true);
    connect(&delivery, &QTimer::timeout, this, &LoopbackTransport::deliverNext);
}

void LoopbackTransport::hangUp() {
    if (!opened)
        return;
    error = QStringLiteral("the board hung up");
    lineLost();
}

bool LoopbackTransport::openLine(const QString& name, const SerialParameters& parameters) {
    label = name;
    baud = parameters.baudRate;
    error.clear();
    opened = true;
    return true;
}

void LoopbackTransport::closeLine() {
    opened = false;
    // The timer has to stop when the queue is emptied, since deliverNext() takes the first entry
    // without checking that there is one.
    delivery.stop();
    onTheLine.clear();
    received.clear();
}

void LoopbackTransport::write(const QByteArray& bytes) {
    if (!opened)
        return;
    for (const BoardEnd::Answer& answer : end.receive(bytes)) {
        emit served(answer.requestNumber, answer.exchange.request, answer.exchange.reply,
                    answer.faults.names());
        if (answer.faults.has(Fault::Hangup)) {
            hangUp();
            // The reply to this request and the answers after it are dropped with the line.
            return;
        }
        sendBack(answer.writes);
    }
}

QByteArray LoopbackTransport::readAll() {
    return std::exchange(received, QByteArray());
}

int LoopbackTransport::clearInput() {
    // Counts and discards only what has been delivered; writes still queued arrive later.
    return static_cast<int>(std::exchange(received, QByteArray()).size());
}

// Each write arrives on its own turn of the event loop, its delay after the one before it.
void LoopbackTransport::sendBack(const QList<Transmission>& writes) {
    onTheLine += writes;
    // A running timer is left alone, as a restart would put off the write it is waiting for.
    // Delays add up: 10 ms and then 1500 ms deliver at about 10 and 1510 ms.
    if (!delivery.isActive() && !onTheLine.isEmpty())
        delivery.start(onTheLine.first().delayMs);
}

void LoopbackTransport::deliverNext() {
    received += onTheLine.takeFirst().bytes;
    // Armed before readyRead() goes out, so a slot that writes finds the timer active and one that
    // closes the line can stop it.
    if (!onTheLine.isEmpty())
        delivery.start(onTheLine.first().delayMs);
    emit readyRead();
}
