/*
 * Computes a CRC-8 and a wrapping 16-bit sum over the whole image, byte by byte.
 */
#include "upgrade/firmware_checks.h"

namespace firmware {

uint8_t crc8(const QByteArray& image) {
    uint8_t crc = 0;
    for (char c : image) {
        // The single byte 0x01 is shifted up to 0x80 and then reduced, giving 0x07.
        crc ^= static_cast<uint8_t>(c);
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc & 0x80) ? static_cast<uint8_t>((crc << 1) ^ 0x07) : static_cast<uint8_t>(crc << 1);
    }
    return crc;
}

uint16_t additiveSum(const QByteArray& image) {
    // Wraps at 65536: 258 bytes of 0xFF add up to 65790 and give 254.
    uint16_t sum = 0;
    for (char c : image)
        sum = static_cast<uint16_t>(sum + static_cast<uint8_t>(c));
    return sum;
}

} // namespace firmware
