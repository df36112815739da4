/*
 * Keeps a copy of the EEPROM with two flags per byte: known says it has a value, fromBoard that
 * the board sent it. A byte from the board is also known, so known without fromBoard means the
 * host supplied it. Every method that changes bytes must keep the flags in step.
 */
#include "session/board_image.h"

#include "link/serial_port_manager.h"

#include <algorithm>

QByteArray BoardImage::range(int offset, int count) const {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + offset, count);
}

void BoardImage::storeBlock(int offset, const uint8_t* block) {
    std::copy(block, block + protocol::EEPROM_BLOCK_SIZE, image.begin() + offset);
    for (int i = offset; i < offset + protocol::EEPROM_BLOCK_SIZE; ++i) {
        known.set(i);
        fromBoard.set(i);
    }
}

void BoardImage::storeWritten(int offset, const QByteArray& bytes) {
    std::copy(bytes.cbegin(), bytes.cend(), image.begin() + offset);
    for (int i = offset; i < offset + bytes.size(); ++i) {
        known.set(i);
        fromBoard.reset(i);
    }
}

void BoardImage::load(const uint8_t* bytes) {
    std::copy(bytes, bytes + protocol::EEPROM_SIZE, image.begin());
    known.set();
    fromBoard.reset();
}

void BoardImage::clear() {
    image.fill(0);
    known.reset();
    fromBoard.reset();
}

bool BoardImage::isFromBoard(int offset, int count) const {
    for (int i = offset; i < offset + count; ++i)
        if (!fromBoard.test(i))
            return false;
    // An empty range counts as not read, although no byte in it failed the test.
    return count > 0;
}

bool BoardImage::isFromHost(int offset) const {
    return known.test(offset) && !fromBoard.test(offset);
}

void BoardImage::overlayHostBytes(uint8_t* onto) const {
    for (int i = 0; i < protocol::EEPROM_SIZE; ++i)
        if (isFromHost(i))
            onto[i] = image[i];
}

void BoardImage::restoreHostBytes(const BoardImage& earlier) {
    for (int i = 0; i < protocol::EEPROM_SIZE; ++i) {
        // Bytes not read since keep their present value, which may be a newer one from the host.
        // known is already set for those restored.
        if (earlier.isFromHost(i) && fromBoard.test(i)) {
            image[i] = earlier.image[i];
            fromBoard.reset(i);
        }
    }
}

void BoardImage::follow(SerialPortManager& link) {
    // The link is the context object, so the connections end with the link and not with this
    // image, which must therefore outlive the link's signals.
    QObject::connect(&link, &SerialPortManager::callback, &link, [this](const Reply& reply) { take(reply); });
    QObject::connect(&link, &SerialPortManager::OpFailEvent, &link, [this] { clear(); });
}

void BoardImage::take(const Reply& reply) {
    if (reply.command == CMD_READ_EEPROM && reply.eepromOffset != Reply::NO_OFFSET)
        storeBlock(reply.eepromOffset, reply.data());
}
