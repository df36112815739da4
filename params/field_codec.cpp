/*
 * Converts between the bytes of a parameter image and the values that the page and the JSON object
 * show, picking the conversion by the field's format. Callers pass the start of the image, and the
 * functions add the field's offset themselves. Nothing is remembered between calls, and the store
 * functions do not check a value against entryRange; that is left to the caller.
 */
#include "params/field_codec.h"

#include "link/protocol.h"

namespace fieldcodec {

using eeprommap::Field;
using eeprommap::Format;

namespace {

// A delay sits in the upper six bits of its byte, so the longest is 0xFF >> 2 = 63.
constexpr int DELAY_SHIFT = 2;
constexpr uint8_t DELAY_UNUSED_BITS = 0x03;
constexpr qint64 DELAY_LONGEST_S = 0xFF >> DELAY_SHIFT;

uint32_t unsignedValue(const uint8_t* bytes, int width) {
    uint32_t value = 0;
    // The lowest address holds the lowest byte, so the loop starts at the far end: 34 12 becomes
    // 0x12, then 0x1234.
    for (int i = width - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    return value;
}

// How many leading bytes of utf8 fit into `room` without splitting a character.
int wholeCharacters(const QByteArray& utf8, int room) {
    if (utf8.size() <= room)
        return utf8.size();
    int cut = room;
    // utf8[cut] is the first byte left out. If it continues a character, the cut moves back to
    // that character's lead byte: "aé" is 61 C3 A9, and a room of 2 gives 1.
    while (cut > 0 && (static_cast<uint8_t>(utf8[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}

} // namespace

qint64 number(const Field& field, const uint8_t* image) {
    const uint8_t* bytes = image + field.offset;
    switch (field.format) {
    case Format::S8:
        // The cast to the signed type of the same width comes before widening, so 0xFF becomes -1
        // and not 255.
        return static_cast<int8_t>(bytes[0]);
    case Format::S16:
        return static_cast<int16_t>(protocol::readU16(bytes));
    case Format::S32:
        return static_cast<int32_t>(protocol::readU32(bytes));
    case Format::Delay:
        return bytes[0] >> DELAY_SHIFT;
    default:
        return unsignedValue(bytes, field.width);
    }
}

QString text(const Field& field, const uint8_t* image) {
    // The cap keeps a length byte of 0xFF from reading into the fields behind this one.
    const int length = qMin(int(image[field.offset]), field.textArea());
    return QString::fromLatin1(reinterpret_cast<const char*>(image + field.offset + 1), length);
}

QDate date(const Field& field, const uint8_t* image) {
    const uint16_t packed = protocol::readU16(image + field.offset);
    return QDate(FIRST_YEAR + (packed >> 9), (packed >> 5) & 0x0F, packed & 0x1F);
}

int choiceIndex(const Field& field, const uint8_t* image) {
    return (image[field.offset] & field.bitMask()) >> field.shift;
}

QString displayText(const Field& field, const uint8_t* image) {
    switch (field.format) {
    case Format::Text:
        return text(field, image);
    case Format::Date: {
        const uint16_t packed = protocol::readU16(image + field.offset);
        // Formatted from the raw bits because an invalid QDate has no text: a stored 0 shows as
        // 1980-00-00.
        return QString::asprintf("%04d-%02d-%02d", FIRST_YEAR + (packed >> 9), (packed >> 5) & 0x0F,
                                 packed & 0x1F);
    }
    case Format::Choice:
    case Format::PackedChoice: {
        const int index = choiceIndex(field, image);
        const QStringList& items = eeprommap::choiceList(field.list);
        return index < items.size() ? items.at(index) : QString::number(index);
    }
    default:
        return QString::number(number(field, image));
    }
}

Range entryRange(const Field& field) {
    switch (field.format) {
    case Format::Delay:
        return {0, DELAY_LONGEST_S};
    case Format::S8:
    case Format::S16:
    case Format::S32: {
        // Width 1 gives half = 128 and the range -128 to 127.
        const qint64 half = qint64(1) << (8 * field.width - 1);
        return {-half, half - 1};
    }
    default:
        return {0, (qint64(1) << (8 * field.width)) - 1};
    }
}

qint64 parseEntry(const QString& text) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    return ok ? value : 0;
}

void storeNumber(const Field& field, qint64 value, uint8_t* image) {
    uint64_t bits = static_cast<uint64_t>(value);
    // The old low bits are fetched before the loop overwrites the byte: 10 seconds over 0x03 gives
    // 0x2B.
    if (field.format == Format::Delay)
        bits = (bits << DELAY_SHIFT) | (image[field.offset] & DELAY_UNUSED_BITS);
    for (int i = 0; i < field.width; ++i) {
        image[field.offset + i] = static_cast<uint8_t>(bits & 0xFF);
        bits >>= 8;
    }
}

void storeText(const Field& field, const QString& text, uint8_t* image) {
    const QByteArray utf8 = text.toUtf8();
    const int stored = wholeCharacters(utf8, field.textArea());
    uint8_t* area = image + field.offset + 1;
    std::fill(area, area + field.textArea(), 0);
    std::copy(utf8.constBegin(), utf8.constBegin() + stored, area);
    image[field.offset] = static_cast<uint8_t>(stored);
}

uint16_t packDate(const QDate& date) {
    // Same layout as date() reads: 2026-12-14 is 46 * 512 + 12 * 32 + 14 = 0x5D8E.
    return static_cast<uint16_t>((date.year() - FIRST_YEAR) * 512 + date.month() * 32 + date.day());
}

void storeDate(const Field& field, const QDate& date, uint8_t* image) {
    protocol::writeU16(image + field.offset, packDate(date));
}

void storeChoice(const Field& field, int index, uint8_t* image) {
    if (index < 0)
        return;
    uint8_t& byte = image[field.offset];
    if (field.format == Format::PackedChoice)
        byte = static_cast<uint8_t>((byte & ~field.bitMask()) | ((index << field.shift) & field.bitMask()));
    else
        byte = static_cast<uint8_t>(index);
}

} // namespace fieldcodec
