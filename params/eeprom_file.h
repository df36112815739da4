#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// Parameter files (.eeprom) and the default template share one text format: the 512 image bytes
// as 1024 hexadecimal digits, high digit first. A file may begin with a UTF-8 byte order mark and
// end with one line end (LF or CR LF), as text editors save it; it holds nothing else.
namespace EepromFile {

// The digits: what format() gives and save() writes.
constexpr int FILE_SIZE = 1024;

QByteArray format(const uint8_t* image);
// Fills image from the text of a parameter file; false, image untouched, for any other text.
bool parse(const QByteArray& fileBytes, uint8_t* image);
// Reads a parameter file into image; false (image untouched) for any other file.
bool load(const QString& path, uint8_t* image);
// Replaces the file only by a complete new one; false, with the system's reason in *error when
// given, if it could not.
bool save(const QString& path, const uint8_t* image, QString* error = nullptr);

} // namespace EepromFile
