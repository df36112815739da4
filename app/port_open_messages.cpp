/*
 * Builds the user's message for a failed port open, with the device path shortened to a bounded
 * length.
 */
#include "app/port_open_messages.h"

QString PortOpenMessages::text(PortOpenFailure failure, const QString& portName) {
    const QString device = shownName(portaccess::devicePath(portName));
    switch (failure) {
    case PortOpenFailure::NoAccess:
        return tr("无权读写 %1：请运行 sudo usermod -aG dialout $USER，然后重新登录").arg(device);
    case PortOpenFailure::InUse:
        return tr("%1 正被其他程序占用").arg(device);
    default:
        return QString();
    }
}

QString PortOpenMessages::shownName(const QString& portName) {
    if (portName.size() <= SHOWN_NAME_LENGTH)
        return portName;
    // For the limit of 64, tail is 32 and head 31; with the ellipsis that makes 64. Stepping back
    // from a split surrogate pair only shortens the result.
    int tail = SHOWN_NAME_LENGTH / 2;
    int head = SHOWN_NAME_LENGTH - tail - 1;
    // Neither half ends inside a character outside the basic plane.
    if (portName.at(head - 1).isHighSurrogate())
        --head;
    if (portName.at(portName.size() - tail).isLowSurrogate())
        --tail;
    return portName.left(head) + QChar(0x2026) + portName.right(tail);
}
