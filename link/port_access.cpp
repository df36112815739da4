#include "link/port_access.h"

#include <QFile>
#include <unistd.h>

namespace portaccess {

bool canReadAndWrite(const QString& path) {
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
    return accessible(devicePath) ? PortOpenFailure::InUse : PortOpenFailure::NoAccess;
}

} // namespace portaccess
