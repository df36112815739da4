#pragma once

#include <QSerialPort>
#include <QString>
#include <functional>

// Why the last attempt to open a port failed, as far as the user can act on it.
enum class PortOpenFailure {
    None,     // the port opened
    NoAccess, // the user may not read and write the device file
    InUse,    // another program holds the device
    Other,    // anything else; the port's own error text says what
};

namespace portaccess {

// Whether this process may read and write the file at path.
using AccessCheck = std::function<bool(const QString& path)>;
bool canReadAndWrite(const QString& path);

// The device file the serial port opens for a name: a path as it is, a system name under /dev.
QString devicePath(const QString& portName);

// Why an open that failed with error failed. Qt reports a device that another program holds (by
// its lock file or an exclusive open) as a permission error too; the access rights of the device
// file tell the two apart.
PortOpenFailure classify(QSerialPort::SerialPortError error, const QString& devicePath,
                         const AccessCheck& accessible = canReadAndWrite);

// Why the port would not open and what to do about it, for the command line and the bridge; for
// any other failure the port's own error text.
QString explain(PortOpenFailure failure, const QString& portName, const QString& errorText);

} // namespace portaccess
