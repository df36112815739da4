/*
 * Makes EEPROM images from a formula, a single value, random numbers or a file, and copies the
 * EEPROM of the simulated board and of the host's image into byte arrays of the same size, so that
 * the two compare directly.
 */
#include "support/image_bytes.h"

#include "params/eeprom_file.h"
#include "session/board_image.h"
#include "sim/board_model.h"

#include <QDebug>
#include <QRandomGenerator>
#include <algorithm>

namespace imagebytes {

QByteArray pattern(int size, int step, int start) {
    QByteArray bytes(size, '\0');
    // The cast keeps the low eight bits: step 7 and start 3 give 3, 10, 17, and at offset 37 the
    // sum 262 becomes 6.
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>(i * step + start);
    return bytes;
}

bulkwrite::Image patternImage(int step, int start) {
    const QByteArray bytes = pattern(protocol::EEPROM_SIZE, step, start);
    bulkwrite::Image image{};
    std::copy(bytes.constBegin(), bytes.constEnd(), image.begin());
    return image;
}

bulkwrite::Image filledImage(uint8_t value) {
    bulkwrite::Image image{};
    image.fill(value);
    return image;
}

// Advances the caller's generator by the whole image, so a second call continues its sequence
// instead of repeating the bytes.
bulkwrite::Image randomImage(QRandomGenerator& random) {
    bulkwrite::Image image{};
    for (uint8_t& byte : image)
        byte = static_cast<uint8_t>(random.bounded(256));
    return image;
}

bulkwrite::Image randomImage(quint32 seed) {
    QRandomGenerator random(seed);
    return randomImage(random);
}

bulkwrite::Image imageOfFile(const QString& path) {
    bulkwrite::Image image{};
    if (!EepromFile::load(path, image.data()))
        qWarning() << "cannot read" << path;
    return image;
}

QByteArray imageOf(const BoardModel& model) {
    return QByteArray(reinterpret_cast<const char*>(model.eeprom()), protocol::EEPROM_SIZE);
}

QByteArray imageOf(const BoardImage& image) {
    return image.range(0, protocol::EEPROM_SIZE);
}

} // namespace imagebytes
