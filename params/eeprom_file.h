#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Parameter files (.eeprom) and the default template share one text format: the 512 image bytes
// as 1024 hexadecimal digits, high digit first, nothing else.
namespace EepromFile {

constexpr int FILE_SIZE = 1024;

QByteArray format(const uint8_t* image);
// Reads the digits of a file of exactly FILE_SIZE bytes: leading white space is skipped, one word
// is taken, and each pair of digits that does not parse gives a zero byte.
void parse(const QByteArray& fileBytes, uint8_t* image);
// Exactly FILE_SIZE bytes, and after any leading white space nothing but hexadecimal digits up to
// the end: a file whose every byte means what the board will get.
bool isWellFormed(const QByteArray& fileBytes);

bool hasFileSize(const QString& path);
// Reads a well-formed file into image; false (image untouched) for any other file.
bool load(const QString& path, uint8_t* image);
// Replaces the file only by a complete new one.
bool save(const QString& path, const uint8_t* image);

} // namespace EepromFile
