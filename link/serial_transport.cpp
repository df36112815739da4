#include "link/serial_transport.h"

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

void SerialTransport::write(const QByteArray& bytes) {
    if (!port.isOpen())
        return;
    port.write(bytes);
    port.flush();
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
