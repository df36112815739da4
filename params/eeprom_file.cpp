#include "params/eeprom_file.h"

#include "link/protocol.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cctype>

namespace EepromFile {

QByteArray format(const uint8_t* image) {
    return QByteArray(reinterpret_cast<const char*>(image), protocol::EEPROM_SIZE).toHex();
}

void parse(const QByteArray& fileBytes, uint8_t* image) {
    int begin = 0;
    while (begin < fileBytes.size() && std::isspace(static_cast<unsigned char>(fileBytes[begin])))
        ++begin;
    int end = begin;
    while (end < fileBytes.size() && !std::isspace(static_cast<unsigned char>(fileBytes[end])))
        ++end;
    const QByteArray word = fileBytes.mid(begin, end - begin);
    for (int i = 0; i < protocol::EEPROM_SIZE; ++i) {
        bool ok = false;
        const uint value = word.mid(2 * i, 2).toUInt(&ok, 16);
        image[i] = ok ? static_cast<uint8_t>(value) : 0;
    }
}

bool isWellFormed(const QByteArray& fileBytes) {
    if (fileBytes.size() != FILE_SIZE)
        return false;
    int begin = 0;
    while (begin < fileBytes.size() && std::isspace(static_cast<unsigned char>(fileBytes[begin])))
        ++begin;
    if (begin == fileBytes.size())
        return false;
    return std::all_of(fileBytes.constBegin() + begin, fileBytes.constEnd(),
                       [](char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; });
}

bool hasFileSize(const QString& path) {
    return QFileInfo(path).size() == FILE_SIZE;
}

bool load(const QString& path, uint8_t* image) {
    if (!hasFileSize(path))
        return false;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (!isWellFormed(bytes))
        return false;
    parse(bytes, image);
    return true;
}

bool save(const QString& path, const uint8_t* image) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    const QByteArray text = format(image);
    return file.write(text) == text.size() && file.commit();
}

} // namespace EepromFile
