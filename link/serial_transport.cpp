#include "link/serial_transport.h"

#include <cerrno>
#include <unistd.h>

namespace {

bool isLinkLost(QSerialPort::SerialPortError error) {
    return error == QSerialPort::ResourceError || error == QSerialPort::ReadError ||
           error == QSerialPort::WriteError;
}

} // namespace

SerialTransport::SerialTransport() {
    connect(&port, &QSerialPort::readyRead, this, &Transport::readyRead);
    connect(&port, &QSerialPort::errorOccurred, this, &SerialTransport::onPortError);
}

bool SerialTransport::openLine(const QString& name, const SerialParameters& parameters) {
    if (isAcceptedPortName(name)) {
        port.setPortName(name);
        label = name;
    }
    port.setBaudRate(parameters.baudRate);
    port.setDataBits(parameters.dataBits);
    port.setParity(parameters.parity);
    port.setStopBits(parameters.stopBits);
    port.setFlowControl(QSerialPort::NoFlowControl);
    if (!port.open(QIODevice::ReadWrite)) {
        lastOpenFailure = portaccess::classify(port.error(), portaccess::devicePath(port.portName()));
        return false;
    }
    lastOpenFailure = PortOpenFailure::None;
    port.clear(QSerialPort::Input);
    return true;
}

void SerialTransport::closeLine() {
    port.close();
    port.clearError();
}

// Straight to the port's descriptor while nothing waits in the port's own buffer: the port's
// write path turns its write notifier on and off for every frame, which wakes the event loop twice
// more per request. What the line does not take at once, or a write that fails, goes through the
// port, which reports the error.
void SerialTransport::write(const QByteArray& bytes) {
    if (!port.isOpen())
        return;
    const qint64 written = port.bytesToWrite() == 0 ? writeToDescriptor(bytes) : 0;
    if (written == bytes.size())
        return;
    port.write(bytes.constData() + written, bytes.size() - written);
    port.flush();
}

qint64 SerialTransport::writeToDescriptor(const QByteArray& bytes) {
    for (;;) {
        const ssize_t written = ::write(port.handle(), bytes.constData(), static_cast<size_t>(bytes.size()));
        if (written >= 0)
            return written;
        if (errno != EINTR)
            return 0;
    }
}

int SerialTransport::clearInput() {
    const auto waiting = static_cast<int>(port.bytesAvailable());
    port.clear(QSerialPort::Input);
    return waiting;
}

// On a pseudo-terminal whose other end has closed, Qt reports the error again on every turn of
// the event loop; the port is closed once, outside the error signal.
void SerialTransport::onPortError(QSerialPort::SerialPortError error) {
    if (isLinkLost(error) && port.isOpen())
        lineLost();
}
