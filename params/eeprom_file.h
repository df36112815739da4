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

bool hasFileSize(const QString& path);
// Reads a file into image; false (image untouched) unless the file holds exactly FILE_SIZE bytes.
bool load(const QString& path, uint8_t* image);
bool save(const QString& path, const uint8_t* image);

} // namespace EepromFile
