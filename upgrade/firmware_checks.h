#pragma once

#include <QByteArray>
#include <cstdint>

// Checks the board verifies a firmware image against: CRC-8 (polynomial 0x07, initial value 0,
// no reflection, no final XOR) and the wrapping 16-bit sum of all bytes.
namespace firmware {

uint8_t crc8(const QByteArray& image);
uint16_t additiveSum(const QByteArray& image);

} // namespace firmware
