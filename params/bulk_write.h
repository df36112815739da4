#pragma once

#include "link/protocol.h"
#include "params/eeprom_map.h"

#include <QByteArray>
#include <QString>
#include <QVector>
#include <array>
#include <cstdint>

// Writing the whole parameter image to the board: the blocks that carry it, the comparison of what
// was sent with what the board holds afterwards, and when such a write may start at all.
class SerialPortManager;

namespace bulkwrite {

constexpr int BLOCKS = protocol::EEPROM_SIZE / protocol::EEPROM_BLOCK_SIZE;

using Image = std::array<uint8_t, protocol::EEPROM_SIZE>;

Image copyOf(const uint8_t* image);

// The whole image in BLOCKS requests of 16 bytes, in ascending order, queued on the link.
void queueBlockReads(SerialPortManager& link, uint8_t address);
// image must not be the link's own image, which every write request copies into.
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

// The state behind "写入参数": whether the image may be written (it has been filled since start-up
// or the last failure by a complete read, an import or the template), and the write in progress:
// first the board's blocks are read for the backup, then the image is written, then read back.
class Tracker {
public:
    enum class Stage { Idle, BackingUp, Writing, Verifying };

    bool mayWrite() const { return filled; }
    // A complete read of all blocks from the board, an import or the template.
    void imageFilled() { filled = true; }
    // A batch failed and the link cleared the image.
    void failed();

    // The board's blocks are being read before image is written.
    void backupStarted(const uint8_t* image);
    const Image& imageToWrite() const { return sentImage; }
    // The backup is saved: the blocks are being written.
    void writeStarted() { stage = Stage::Writing; }
    // Every block acknowledged: the read-back begins.
    void acknowledged() { stage = Stage::Verifying; }
    // The read-back is in: the differences (none when the board holds what was sent).
    QVector<Difference> verify(const uint8_t* readBack);
    // Another batch took over.
    void abandon() { stage = Stage::Idle; }
    Stage writeStage() const { return stage; }

private:
    bool filled = false;
    Image sentImage{};
    Stage stage = Stage::Idle;
};

} // namespace bulkwrite
