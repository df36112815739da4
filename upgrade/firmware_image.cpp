/*
 * Loads a firmware file into memory, computes its checks once and hands it out in numbered
 * packets. load() turns away unusable files before an Image is built, which keeps the packet count
 * within 16 bits.
 */
#include "upgrade/firmware_image.h"

#include "upgrade/firmware_checks.h"

#include <QFile>
#include <utility>

namespace firmware {

// Members are initialised in declaration order, so both checks read data after the bytes have been
// moved into it.
Image::Image(QByteArray bytes) : data(std::move(bytes)), crc8Value(crc8(data)), sumValue(additiveSum(data)) {}

uint16_t Image::packetCount() const {
    // Rounds up: 10000 bytes give 10063 / 64 = 157.
    return static_cast<uint16_t>((data.size() + PACKET_SIZE - 1) / PACKET_SIZE);
}

Packet Image::packet(uint16_t number) const {
    if (number == 0 || number > packetCount())
        return {0, QByteArray(PACKET_SIZE, '\0')};
    // mid() stops at the end of the data, so the last packet may be shorter.
    return {number, data.mid((number - 1) * PACKET_SIZE, PACKET_SIZE)};
}

Loaded load(const QString& path) {
    QFile file(path);
    if (path.isEmpty() || !file.exists() || file.size() == 0)
        return {LoadProblem::Missing, {}};
    if (file.size() > MAX_IMAGE_SIZE)
        return {LoadProblem::TooLarge, {}};
    if (!file.open(QIODevice::ReadOnly))
        return {LoadProblem::Unreadable, {}};
    const qint64 expected = file.size();
    QByteArray bytes = file.readAll();
    // Catches a file that ends early or fails while being read.
    if (bytes.size() != expected || file.error() != QFileDevice::NoError)
        return {LoadProblem::Unreadable, {}};
    return {LoadProblem::None, Image(std::move(bytes))};
}

} // namespace firmware
