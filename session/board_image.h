#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <array>
#include <bitset>
#include <cstdint>

class SerialPortManager;
struct Reply;

// The host's copy of the board's parameter EEPROM, and for every byte where its value came from:
// nowhere yet, the board (a block read since the last failure), or the host (a file, the template,
// a write the board acknowledged but has not sent back).
class BoardImage {
public:
    using Bytes = std::array<uint8_t, protocol::EEPROM_SIZE>;

    const uint8_t* bytes() const { return image.data(); }
    Bytes copy() const { return image; }
    QByteArray range(int offset, int count) const;

    // A block the board sent.
    void storeBlock(int offset, const uint8_t* block);
    // Bytes the board acknowledged writing.
    void storeWritten(int offset, const QByteArray& bytes);
    // A whole image from a file or the template.
    void load(const uint8_t* bytes);
    // A batch failed: every byte is zero and unknown again.
    void clear();

    // Every byte has a value, from the board, a file or the template.
    bool isWhole() const { return known.all(); }
    bool isFromBoard(int offset, int count) const;
    bool isAllFromBoard() const { return fromBoard.all(); }
    // Copies every byte that came from the host onto `image`.
    void overlayHostBytes(uint8_t* image) const;
    // Every byte that came from the host in `earlier` and has been read from the board since is
    // the host's again: a read that a write needed does not undo a file the user loaded.
    void restoreHostBytes(const BoardImage& earlier);

    // Stores the EEPROM blocks the link hands on and clears when a batch fails.
    void follow(SerialPortManager& link);
    void take(const Reply& reply);

private:
    bool isFromHost(int offset) const;

    Bytes image{};
    std::bitset<protocol::EEPROM_SIZE> known;
    std::bitset<protocol::EEPROM_SIZE> fromBoard;
};
