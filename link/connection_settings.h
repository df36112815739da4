#pragma once

#include "settings/settings_scope.h"

#include <QSerialPort>
#include <QString>
#include <QStringList>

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
    // Nothing is written to the board: no switch, parameter, calibration, firmware or raw send.
    bool readOnly = false;

    // The stored settings; a stored interval, address or baud rate that is no number or outside
    // its range is replaced by its default (an absent key stays absent). The address is read in
    // decimal ("23") or, as the window shows it, in hexadecimal ("0x17").
    static ConnectionSettings load();
    // What load() replaces, one "key stored → used" text each with the value as it is stored;
    // empty when every value is in range.
    static QStringList outOfRange();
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

constexpr int DEFAULT_POLL_SECONDS = 3;
constexpr int MIN_POLL_SECONDS = 2;
constexpr int MAX_POLL_SECONDS = 99999;
constexpr int DEFAULT_BAUD_RATE = 115200;

// Poll period in seconds: the stored interval, 3 when it is absent or not positive.
int pollSeconds(const ConnectionSettings& settings);
// Address byte of every request: the stored address, 0x16 when it is absent or not a bus address
// (0x16 to 0x1E).
int batteryAddress(const ConnectionSettings& settings);
// One line naming the stored values that load() replaces; empty when every value is in range.
QString outOfRangeNote();

} // namespace settingsstore

// Names the link accepts as a port to open: "COM…" in any case, the system's own port names
// (ttyUSB0, ttyACM0, ttyS0, …) and absolute paths (device nodes and the links that name them,
// such as /dev/serial/by-id/…).
bool isAcceptedPortName(const QString& name);
