#pragma once

#include "params/eeprom_map.h"

#include <QDate>
#include <QString>
#include <cstdint>

// Turns a field's bytes in a 512-byte image into what the page shows, and an entry into bytes,
// by the field's format. Writers change only the bytes the field covers.
namespace fieldcodec {

constexpr int FIRST_YEAR = 1980;

// The value a numeric field shows: signed or unsigned by its format, a delay in seconds, the
// current offset from its first byte alone.
qint64 number(const eeprommap::Field& field, const uint8_t* image);
// As many bytes as the length byte says, each as its Latin-1 character.
QString text(const eeprommap::Field& field, const uint8_t* image);
// Invalid when the stored bits are no date (month or day 0, for instance).
QDate date(const eeprommap::Field& field, const uint8_t* image);
// The stored index of a choice field.
int choiceIndex(const eeprommap::Field& field, const uint8_t* image);
// What the page shows for the field, as one text; a date as yyyy-MM-dd even when it is no date,
// a stored index beyond its list as the number.
QString displayText(const eeprommap::Field& field, const uint8_t* image);

// An entry as the page reads it: a decimal integer, 0 when it is none.
int32_t parseEntry(const QString& text);
// The entry's low bytes as the field stores them (delay bytes times four).
void storeNumber(const eeprommap::Field& field, int32_t value, uint8_t* image);
// Clears the area, then stores the UTF-8 bytes cut to the area at a character boundary and their
// count in the length byte.
void storeText(const eeprommap::Field& field, const QString& text, uint8_t* image);
void storeDate(const eeprommap::Field& field, const QDate& date, uint8_t* image);
// A negative index (a box without a selection) leaves the stored bits alone.
void storeChoice(const eeprommap::Field& field, int index, uint8_t* image);

uint16_t packDate(const QDate& date);

} // namespace fieldcodec
