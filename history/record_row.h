#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <string_view>

// The texts of one history row packed into UTF-8 bytes, each text preceded by its byte length
// (7 bits per byte, low group first, high bit = more follows). A day of reading at one cycle per
// second keeps 86,400 rows; packed, a row costs a few hundred bytes where a string object per cell
// would cost several kilobytes.
namespace packedtexts {

// Reads the texts of a packed row one after the other, from the row's first byte.
class Reader {
public:
    explicit Reader(const char* row) : cursor(row) {}
    // The UTF-8 bytes of the next text; the caller knows how many texts the row holds.
    std::string_view next();
    const char* position() const { return cursor; }

private:
    const char* cursor;
};

inline QString toString(std::string_view utf8) {
    return QString::fromUtf8(utf8.data(), static_cast<int>(utf8.size()));
}

// The text at `index` of a packed row that holds more than `index` texts.
std::string_view textAt(const char* row, int index);
// The first `count` texts of a packed row.
QStringList toStrings(const char* row, int count);

} // namespace packedtexts

// The newest history row, the one the replies of a read cycle still write into.
class RecordRow {
public:
    explicit RecordRow(int textCount);

    int textCount() const { return count; }
    // Ignored for an index outside the row.
    void setText(int index, const QString& text);
    // The packed texts, as the history keeps the row once it is complete.
    const QByteArray& packed() const { return bytes; }
    // Back to empty texts, keeping the buffer for the next row.
    void clear();

private:
    QByteArray bytes;
    int count;
};
