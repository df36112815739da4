#include "support/image_bytes.h"

#include <QRandomGenerator>
#include <algorithm>

namespace imagebytes {

QByteArray pattern(int size, int step, int start) {
    QByteArray bytes(size, '\0');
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

bulkwrite::Image randomImage(QRandomGenerator& random) {
    bulkwrite::Image image{};
    for (uint8_t& byte : image)
        byte = static_cast<uint8_t>(random.bounded(256));
    return image;
}

} // namespace imagebytes
