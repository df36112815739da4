#pragma once

#include "params/eeprom_map.h"

#include <QDate>
#include <QString>
#include <cstdint>

// Turns a field's bytes in a 512-byte image into what the page shows, and an entry into bytes,
// by the field's format. Writers change only the bits the field owns.
namespace fieldcodec {

constexpr int FIRST_YEAR = 1980;

// The value a numeric field shows: signed or unsigned by its format, a delay in seconds.
qint64 number(const eeprommap::Field& field, const uint8_t* image);
// As many bytes as the length byte says, at most the area, each as its Latin-1 character.
QString text(const eeprommap::Field& field, const uint8_t* image);
// Invalid when the stored bits are no date (month or day 0, for instance).
QDate date(const eeprommap::Field& field, const uint8_t* image);
// The stored index of a choice field.
int choiceIndex(const eeprommap::Field& field, const uint8_t* image);
// What the page shows for the field, as one text; a date as yyyy-MM-dd even when it is no date,
// a stored index beyond its list as the number.
QString displayText(const eeprommap::Field& field, const uint8_t* image);

// The values a numeric field can hold: the whole range of its width, signed where it is signed;
// 0 to 63 seconds for a delay.
struct Range {
    qint64 lowest = 0;
    qint64 highest = 0;
    bool contains(qint64 value) const { return value >= lowest && value <= highest; }
};
Range entryRange(const eeprommap::Field& field);

// An entry as the page reads it: a decimal integer, 0 when it is none.
qint64 parseEntry(const QString& text);
// The entry's low bytes as the field stores them; a delay keeps the two low bits of its byte.
void storeNumber(const eeprommap::Field& field, qint64 value, uint8_t* image);
// Clears the area, then stores the UTF-8 bytes cut to the area at a character boundary and their
// count in the length byte.
void storeText(const eeprommap::Field& field, const QString& text, uint8_t* image);
void storeDate(const eeprommap::Field& field, const QDate& date, uint8_t* image);
// A negative index (a box without a selection) leaves the stored bits alone; so does a packed
// choice with the bits of its byte that it does not own.
void storeChoice(const eeprommap::Field& field, int index, uint8_t* image);

uint16_t packDate(const QDate& date);

} // namespace fieldcodec
