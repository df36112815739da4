#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QMetaType>
#include <cstdint>

// One reply as the link accepted it: its own copy of the frame, safe to keep and to pass through
// a queued connection.
struct Reply {
    uint8_t command = 0;
    uint8_t address = 0;
    // The whole frame, from the start byte to the end bytes.
    QByteArray frame;
    // For an EEPROM block: the offset its request asked for (the reply itself carries none);
    // NO_OFFSET for every other reply, and for a block that answers no block request.
    int eepromOffset = NO_OFFSET;

    static constexpr int NO_OFFSET = -1;

    static Reply fromFrame(const QByteArray& frame);

    const uint8_t* frameBytes() const { return reinterpret_cast<const uint8_t*>(frame.constData()); }
    const uint8_t* data() const { return frameBytes() + protocol::HEADER_SIZE; }
    int dataLength() const { return frame.size() - protocol::FRAME_OVERHEAD; }
    QByteArray payload() const { return frame.mid(protocol::HEADER_SIZE, dataLength()); }
};
Q_DECLARE_METATYPE(Reply)
