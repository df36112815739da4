/*
 * Packs and unpacks rows of length-prefixed UTF-8 texts. An empty text is a single zero byte, so a
 * blank row holds one zero byte per text. Nothing records where a text starts, so reaching one
 * means reading past those before it.
 */
#include "history/record_row.h"

#include <cstdint>

namespace {

constexpr uint8_t MORE_FOLLOWS = 0x80;
constexpr uint8_t LOW_BITS = 0x7F;

// A length of 300 gives 0xAC (low bits 0x2C plus the high bit) and then 0x02, as 300 >> 7 is 2;
// lengths up to 127 take one byte.
QByteArray lengthPrefix(int length) {
    QByteArray prefix;
    auto remaining = static_cast<uint32_t>(length);
    while (remaining > LOW_BITS) {
        prefix.append(static_cast<char>((remaining & LOW_BITS) | MORE_FOLLOWS));
        remaining >>= 7;
    }
    prefix.append(static_cast<char>(remaining));
    return prefix;
}

} // namespace

namespace packedtexts {

std::string_view Reader::next() {
    uint32_t length = 0;
    int shift = 0;
    uint8_t byte = 0;
    do {
        byte = static_cast<uint8_t>(*cursor++);
        length |= static_cast<uint32_t>(byte & LOW_BITS) << shift;
        shift += 7;
    } while (byte & MORE_FOLLOWS);
    // The view points into the row's own buffer and is good only while that stays unchanged.
    const std::string_view text(cursor, length);
    cursor += length;
    return text;
}

std::string_view textAt(const char* row, int index) {
    Reader reader(row);
    for (int i = 0; i < index; ++i)
        reader.next();
    return reader.next();
}

QStringList toStrings(const char* row, int count) {
    QStringList all;
    all.reserve(count);
    Reader reader(row);
    for (int i = 0; i < count; ++i)
        all.append(toString(reader.next()));
    return all;
}

} // namespace packedtexts

RecordRow::RecordRow(int textCount) : bytes(textCount, '\0'), count(textCount) {}

void RecordRow::setText(int index, const QString& text) {
    if (index < 0 || index >= count)
        return;
    const char* row = bytes.constData();
    packedtexts::Reader reader(row);
    for (int i = 0; i < index; ++i)
        reader.next();
    // The span from start to end covers the old length prefix as well as the text, so both are
    // replaced together.
    const auto start = static_cast<int>(reader.position() - row);
    reader.next();
    const auto end = static_cast<int>(reader.position() - row);
    const QByteArray utf8 = text.toUtf8();
    bytes.replace(start, end - start, lengthPrefix(utf8.size()) + utf8);
}

void RecordRow::clear() {
    bytes.fill('\0', count);
}
