#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

namespace firmware {

constexpr int PACKET_SIZE = protocol::OTA_PACKET_SIZE;
// Packet numbers are 16-bit and 0 is not one, so an image has at most 65535 packets.
constexpr int MAX_PACKETS = 0xFFFF;
constexpr qint64 MAX_IMAGE_SIZE = qint64(MAX_PACKETS) * PACKET_SIZE;

// One CMD_ID_WRITE_OTA_DATA request's content.
struct Packet {
    uint16_t number = 0;
    QByteArray bytes;
};

// A firmware image exactly as the file stores it, cut into numbered packets of 64 bytes (the
// last one 1 to 64 bytes), with the checks the board verifies it against.
class Image {
public:
    Image() = default;
    // At most MAX_IMAGE_SIZE bytes.
    explicit Image(QByteArray bytes);

    const QByteArray& bytes() const { return data; }
    uint32_t size() const { return static_cast<uint32_t>(data.size()); }
    uint16_t packetCount() const;
    uint8_t crc() const { return crc8Value; }
    uint16_t sum() const { return sumValue; }

    // Packet 1 to packetCount(); a number past the last gives packet 0 with 64 zero bytes.
    Packet packet(uint16_t number) const;

private:
    QByteArray data;
    uint8_t crc8Value = 0;
    uint16_t sumValue = 0;
};

enum class LoadProblem { None, Missing, Unreadable, TooLarge };

struct Loaded {
    LoadProblem problem = LoadProblem::None;
    Image image;
};

// Reads a whole image file. A missing or empty file is Missing; one that cannot be opened or read
// completely is Unreadable; one of more than MAX_IMAGE_SIZE bytes is TooLarge and is not read.
Loaded load(const QString& path);

} // namespace firmware
