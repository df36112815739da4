/*
 * Polls for a lost port with a repeating timer: each tick asks the link to reopen it, and the
 * first success ends the polling.
 */
#include "link/port_reconnector.h"

#include "link/serial_port_manager.h"

#include <QDebug>

PortReconnector::PortReconnector(SerialPortManager& link, QObject* parent) : QObject(parent), link(link) {
    retryTimer.setInterval(RETRY_MS);
    connect(&retryTimer, &QTimer::timeout, this, &PortReconnector::attempt);
}

void PortReconnector::start(const QString& name) {
    portName = name;
    qDebug() << "port lost, reopening every second" << portName;
    retryTimer.start();
}

void PortReconnector::stop() {
    retryTimer.stop();
}

void PortReconnector::attempt() {
    if (!link.reopenQuietly())
        return;
    // Stopped before the signal, so a slot that calls start() again keeps its timer.
    retryTimer.stop();
    qDebug() << "port reopened" << portName;
    emit reopened(portName);
}
