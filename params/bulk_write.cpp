/*
 * Splits a parameter image into block requests for the link, and compares two images in terms a
 * user can read. Comparing is separate from the link: it first goes through the field table, then
 * through the single bytes that no reported field accounts for.
 */
#include "params/bulk_write.h"

#include "link/serial_port_manager.h"
#include "params/field_codec.h"

#include <algorithm>

namespace bulkwrite {

Image copyOf(const uint8_t* image) {
    Image copy{};
    std::copy(image, image + protocol::EEPROM_SIZE, copy.begin());
    return copy;
}

void queueBlockReads(SerialPortManager& link, uint8_t address) {
    for (int block = 0; block < BLOCKS; ++block)
        link.ReadEeprom(address, static_cast<uint16_t>(block * protocol::EEPROM_BLOCK_SIZE));
}

void queueBlockWrites(SerialPortManager& link, uint8_t address, const uint8_t* image) {
    for (int block = 0; block < BLOCKS; ++block) {
        const int offset = block * protocol::EEPROM_BLOCK_SIZE;
        // Block 3, for example, carries bytes 48 to 63.
        link.WriteEeprom(address, static_cast<uint16_t>(offset), protocol::EEPROM_BLOCK_SIZE, image + offset);
    }
}

QVector<Difference> compare(const uint8_t* expected, const uint8_t* actual) {
    QVector<Difference> differences;
    std::array<bool, protocol::EEPROM_SIZE> explained{};
    for (const eeprommap::Field& field : eeprommap::fields()) {
        // A text's length byte may reach past its area; only the field's own bytes count.
        if (std::equal(expected + field.offset, expected + field.offset + field.width, actual + field.offset))
            continue;
        const QString wanted = fieldcodec::displayText(field, expected);
        const QString found = fieldcodec::displayText(field, actual);
        // Bytes can differ while the shown value does not, as when a packed choice shares its byte
        // with a changed neighbour. The bytes stay unmarked here, so the last loop reports them
        // unless another field explains them.
        if (wanted == found)
            continue;
        // The pointer leads into the static field table and stays valid after the return.
        differences.append({&field, field.offset, wanted, found});
        std::fill(explained.begin() + field.offset, explained.begin() + field.offset + field.width, true);
    }
    for (int offset = 0; offset < protocol::EEPROM_SIZE; ++offset) {
        if (expected[offset] != actual[offset] && !explained[offset])
            differences.append({nullptr, offset, QString::asprintf("%02x", expected[offset]),
                                QString::asprintf("%02x", actual[offset])});
    }
    return differences;
}

QString describe(const Difference& difference, const QString& label) {
    const QString name = difference.field ? label : QString::number(difference.offset);
    // One arg() call fills all three places at once, so a "%1" inside a parameter's text is not
    // replaced in turn.
    return QStringLiteral("%1: %2 → %3").arg(name, difference.expected, difference.actual);
}

} // namespace bulkwrite
