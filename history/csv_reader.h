#pragma once

#include <QIODevice>
#include <string>
#include <string_view>
#include <vector>

// The records of a CSV file as csvLine() writes them (RFC 4180: a quoted field may hold commas,
// doubled quotes and line breaks; lines end with CR LF or LF), read one at a time in chunks, so a
// file of any size takes the memory of its longest record.
class CsvReader {
public:
    explicit CsvReader(QIODevice& device);

    // Reads the next record; false at the end of the input or when the device fails.
    bool next();
    int fieldCount() const { return static_cast<int>(fieldEnds.size()); }
    // Field of the last record counted from 0, UTF-8, valid until the next call of next(); empty
    // beyond the last field.
    std::string_view field(int index) const;
    bool failed() const { return readError; }

private:
    static constexpr int END = -1;
    static constexpr qint64 CHUNK_BYTES = 1 << 20;

    int get();
    int peek();
    bool fill();
    void endField() { fieldEnds.push_back(text.size()); }

    QIODevice& device;
    std::vector<char> chunk;
    size_t position = 0;
    size_t filled = 0;
    bool readError = false;
    // The fields of the record, back to back, and where each ends.
    std::string text;
    std::vector<size_t> fieldEnds;
};
