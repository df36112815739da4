/*
 * Tests a reply frame step by step, from its size to its end bytes, and returns the first fault as
 * text; a second helper cuts the data out of a frame.
 */
#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QString>

// Why a reply frame is not a well-formed answer to the command from the address, or an empty
// text when it is.
inline QString replyFault(const QByteArray& frame, uint8_t address, uint8_t command) {
    const auto* b = reinterpret_cast<const uint8_t*>(frame.constData());
    if (frame.size() < protocol::FRAME_OVERHEAD)
        return QStringLiteral("too short: %1").arg(QString(frame.toHex()));
    const int n = b[3];
    if (frame.size() != n + protocol::FRAME_OVERHEAD)
        return QStringLiteral("length byte %1 does not match %2 bytes").arg(n).arg(frame.size());
    if (b[0] != protocol::START_BYTE || b[1] != address || b[2] != command)
        return QStringLiteral("header %1").arg(QString(frame.left(3).toHex()));
    const int required = protocol::requiredReplyLength(command);
    if (required != protocol::ANY_LENGTH && n != required)
        return QStringLiteral("data length %1, required %2").arg(n).arg(required);
    // The sum runs over address, command, length and data: 16 28 01 00 gives 3F, stored low byte
    // first as 3F 00.
    if (protocol::checksum(b + 1, n + 3) != protocol::readU16(b + 4 + n))
        return QStringLiteral("checksum");
    if (b[n + 6] != protocol::END_CR || b[n + 7] != protocol::END_LF)
        return QStringLiteral("end bytes");
    return QString();
}

// Checks nothing itself, so the frame needs at least four bytes; the cast keeps lengths above 127
// positive.
inline QByteArray dataOf(const QByteArray& frame) {
    return frame.mid(protocol::HEADER_SIZE, static_cast<uint8_t>(frame[3]));
}
