/*
 * Turns a failed port open into a reason and a sentence for the user. classify separates a busy
 * device from missing rights, and explain words the result for the device path.
 */
#include "link/port_access.h"

#include <QFile>
#include <unistd.h>

namespace portaccess {

bool canReadAndWrite(const QString& path) {
    // access() tests the rights of the real user and opens nothing, so a port in use is not
    // disturbed.
    return ::access(QFile::encodeName(path).constData(), R_OK | W_OK) == 0;
}

QString devicePath(const QString& portName) {
    if (portName.startsWith(QLatin1Char('/')))
        return portName;
    return QStringLiteral("/dev/") + portName;
}

PortOpenFailure classify(QSerialPort::SerialPortError error, const QString& devicePath,
                         const AccessCheck& accessible) {
    if (error != QSerialPort::PermissionError)
        return PortOpenFailure::Other;
    // With a permission error despite sufficient rights, another holder of the device is the
    // remaining explanation.
    return accessible(devicePath) ? PortOpenFailure::InUse : PortOpenFailure::NoAccess;
}

QString explain(PortOpenFailure failure, const QString& portName, const QString& errorText) {
    const QString device = devicePath(portName);
    switch (failure) {
    case PortOpenFailure::NoAccess:
        return QStringLiteral("you have no permission to read and write %1; get it with "
                              "\"sudo usermod -aG dialout $USER\", then log out and log in again")
            .arg(device);
    case PortOpenFailure::InUse:
        return QStringLiteral("%1 is in use by another program").arg(device);
    default:
        return errorText;
    }
}

} // namespace portaccess
