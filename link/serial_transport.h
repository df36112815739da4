#pragma once

#include "link/transport.h"

#include <QSerialPort>

// The link's line to a real board: a serial port, opened for reading and writing without flow
// control, with whatever it had received before emptied on opening.
class SerialTransport : public Transport {
    Q_OBJECT
public:
    SerialTransport();

    bool isOpen() const override { return port.isOpen(); }
    QString name() const override { return label; }
    void write(const QByteArray& bytes) override;
    QByteArray readAll() override { return port.readAll(); }
    int clearInput() override;
    qint32 baudRate() const override { return port.baudRate(); }
    QString errorString() const override { return port.errorString(); }
    PortOpenFailure openFailure() const override { return lastOpenFailure; }

    // The port itself, for what only a serial line has: its settings and its errors.
    QSerialPort& serialPort() { return port; }

protected:
    bool openLine(const QString& name, const SerialParameters& parameters) override;
    void closeLine() override;

private:
    void onPortError(QSerialPort::SerialPortError error);
    // How many of the bytes the port's descriptor took; 0 when it failed.
    qint64 writeToDescriptor(const QByteArray& bytes);

    QSerialPort port;
    QString label; // the port's name as it was given
    PortOpenFailure lastOpenFailure = PortOpenFailure::None;
};
