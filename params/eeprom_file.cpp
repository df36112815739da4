#include "params/eeprom_file.h"

#include "files/file_replacement.h"
#include "link/protocol.h"

#include <QFile>
#include <algorithm>
#include <cctype>

namespace EepromFile {

namespace {

const QByteArray BYTE_ORDER_MARK("\xEF\xBB\xBF");
const QByteArray LINE_FEED("\n");
const QByteArray CARRIAGE_RETURN_LINE_FEED("\r\n");
// A byte order mark and CR LF around the digits.
constexpr int LARGEST_FILE = FILE_SIZE + 3 + 2;

// The bytes between an optional byte order mark and an optional line end.
QByteArray digitsOf(QByteArray text) {
    if (text.startsWith(BYTE_ORDER_MARK))
        text.remove(0, BYTE_ORDER_MARK.size());
    if (text.endsWith(CARRIAGE_RETURN_LINE_FEED))
        text.chop(CARRIAGE_RETURN_LINE_FEED.size());
    else if (text.endsWith(LINE_FEED))
        text.chop(LINE_FEED.size());
    return text;
}

bool isHexDigit(char c) {
    return std::isxdigit(static_cast<unsigned char>(c)) != 0;
}

} // namespace

QByteArray format(const uint8_t* image) {
    return QByteArray(reinterpret_cast<const char*>(image), protocol::EEPROM_SIZE).toHex();
}

bool parse(const QByteArray& fileBytes, uint8_t* image) {
    const QByteArray digits = digitsOf(fileBytes);
    if (digits.size() != FILE_SIZE || !std::all_of(digits.cbegin(), digits.cend(), isHexDigit))
        return false;
    const QByteArray bytes = QByteArray::fromHex(digits);
    std::copy(bytes.cbegin(), bytes.cend(), image);
    return true;
}

bool load(const QString& path, uint8_t* image) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // One byte more than the largest parameter file tells a larger file apart.
    return parse(file.read(LARGEST_FILE + 1), image);
}

bool save(const QString& path, const uint8_t* image, QString* error) {
    QString reason;
    if (filereplacement::replace(path, format(image), reason))
        return true;
    if (error)
        *error = reason;
    return false;
}

} // namespace EepromFile
