#pragma once

#include <QSerialPort>
#include <QString>

// The connection settings as the per-user store holds them (organisation = the application's
// name, application "Com", keys at the top level). The texts are kept as stored; the link
// derives the port parameters from them with its own fallbacks.
struct ConnectionSettings {
    QString portName;
    QString baudRate;
    QString dataBits;
    QString stopBits;
    QString parity;
    int interval = 0;
    int batteryAddress = 0;

    static ConnectionSettings load();
    void save() const;
};

// Port parameters the link opens with, after the fallbacks for absent or unusable values.
struct SerialParameters {
    qint32 baudRate = 115200;
    QSerialPort::DataBits dataBits = QSerialPort::Data8;
    QSerialPort::Parity parity = QSerialPort::NoParity;
    QSerialPort::StopBits stopBits = QSerialPort::OneStop;

    static SerialParameters fromSettings(const ConnectionSettings& settings);
};

namespace settingsstore {

// Organisation name of the store; the application's name unless a separate scope was chosen
// (the demo runs in its own scope so the user's stored settings stay untouched).
QString organisation();
void setOrganisation(const QString& name);
QString applicationName();

constexpr int DEFAULT_POLL_SECONDS = 3;

// Poll period in seconds: the stored interval, 3 when it is absent or not positive.
int pollSeconds(const ConnectionSettings& settings);
// Address byte of every request: the stored address, 0x16 when it is absent or not a bus address
// (0x16 to 0x1E).
int batteryAddress(const ConnectionSettings& settings);

} // namespace settingsstore

// Names the link accepts as a port to open: "COM…" in any case, the system's own port names
// (ttyUSB0, ttyACM0, ttyS0, …) and absolute paths (device nodes and the links that name them,
// such as /dev/serial/by-id/…).
bool isAcceptedPortName(const QString& name);
