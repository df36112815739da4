/*
 * Parses CSV byte by byte from a buffer that peek() refills when it runs out, so a doubled quote
 * split between two chunks needs no special case. next() stores the unquoted fields in one string,
 * and field() cuts them out by their end offsets.
 */
#include "history/csv_reader.h"

CsvReader::CsvReader(QIODevice& device) : device(device), chunk(CHUNK_BYTES) {}

bool CsvReader::fill() {
    const qint64 got = device.read(chunk.data(), CHUNK_BYTES);
    readError = readError || got < 0;
    position = 0;
    filled = got > 0 ? static_cast<size_t>(got) : 0;
    return filled > 0;
}

int CsvReader::peek() {
    if (position == filled && !fill())
        return END;
    // The unsigned cast keeps byte 0xFF from looking like END.
    return static_cast<unsigned char>(chunk[position]);
}

int CsvReader::get() {
    const int c = peek();
    if (c != END)
        ++position;
    return c;
}

bool CsvReader::next() {
    text.clear();
    fieldEnds.clear();
    bool quoted = false;
    bool any = false;
    for (int c = get(); c != END; c = get()) {
        any = true;
        if (quoted) {
            if (c != '"')
                text.push_back(static_cast<char>(c));
            else if (peek() == '"')
                text.push_back(static_cast<char>(get()));
            else
                quoted = false;
        } else if (c == '"') {
            quoted = true;
        } else if (c == ',') {
            endField();
        } else if (c == '\n') {
            endField();
            return true;
        } else if (c != '\r') {
            text.push_back(static_cast<char>(c));
        }
    }
    // The last record may lack its line break.
    if (any)
        endField();
    return any && !readError;
}

std::string_view CsvReader::field(int index) const {
    if (index < 0 || index >= fieldCount())
        return {};
    // For the record ab,c the text is abc with ends 2 and 3, so field 1 is one byte from offset 2.
    const size_t begin = index == 0 ? 0 : fieldEnds[static_cast<size_t>(index) - 1];
    return std::string_view(text).substr(begin, fieldEnds[static_cast<size_t>(index)] - begin);
}
