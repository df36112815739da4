#include "app/port_open_messages.h"

QString PortOpenMessages::text(PortOpenFailure failure, const QString& portName) {
    const QString device = portaccess::devicePath(portName);
    switch (failure) {
    case PortOpenFailure::NoAccess:
        return tr("无权读写 %1：请运行 sudo usermod -aG dialout $USER，然后重新登录").arg(device);
    case PortOpenFailure::InUse:
        return tr("%1 正被其他程序占用").arg(device);
    default:
        return QString();
    }
}
