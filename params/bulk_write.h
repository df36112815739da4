#pragma once

#include "link/protocol.h"
#include "params/eeprom_map.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

// Writing the whole parameter image to the board: the blocks that carry it and the comparison of
// what was sent with what the board holds afterwards.
class SerialPortManager;

namespace bulkwrite {

constexpr int BLOCKS = protocol::EEPROM_SIZE / protocol::EEPROM_BLOCK_SIZE;

using Image = std::array<uint8_t, protocol::EEPROM_SIZE>;

Image copyOf(const uint8_t* image);

// The whole image in BLOCKS requests of 16 bytes, in ascending order, queued on the link.
void queueBlockReads(SerialPortManager& link, uint8_t address);
void queueBlockWrites(SerialPortManager& link, uint8_t address, const uint8_t* image);

// One difference between two images: a field whose value differs (field set), or a byte that no
// differing field covers (field null, `offset` the byte).
struct Difference {
    const eeprommap::Field* field = nullptr;
    int offset = 0;
    QString expected;
    QString actual;
};

// Field by field in the table's order, then the remaining differing bytes in offset order.
QVector<Difference> compare(const uint8_t* expected, const uint8_t* actual);
// "label: expected → actual" (label translated by the caller), or "offset: ab → cd".
QString describe(const Difference& difference, const QString& label);

} // namespace bulkwrite
