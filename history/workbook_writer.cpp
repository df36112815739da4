/*
 * Streams texts into a worksheet through libxlsxwriter, replacing characters that XML forbids on
 * the way. The first failure, on opening or on a write, clears a flag that makes later writes do
 * nothing, and finish reports it at the end.
 */
#include "history/workbook_writer.h"

#include <QFile>
#include <xlsxwriter.h>

namespace {

constexpr char REPLACEMENT_CHARACTER[] = "\xEF\xBF\xBD";

bool isAllowedControl(unsigned char byte) {
    return byte == '\t' || byte == '\n' || byte == '\r';
}

// U+FFFE and U+FFFF, encoded EF BF BE and EF BF BF.
bool isNonCharacterAt(std::string_view utf8, size_t i) {
    return utf8[i] == '\xEF' && i + 2 < utf8.size() && utf8[i + 1] == '\xBF' &&
           (utf8[i + 2] == '\xBE' || utf8[i + 2] == '\xBF');
}

// Qt's UTF-8 is always well formed, so only these characters can be outside XML 1.0.
void copyXmlSafe(std::string_view utf8, std::string& out) {
    out.clear();
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto byte = static_cast<unsigned char>(utf8[i]);
        if (byte < 0x20 && !isAllowedControl(byte)) {
            out += REPLACEMENT_CHARACTER;
        } else if (isNonCharacterAt(utf8, i)) {
            out += REPLACEMENT_CHARACTER;
            // The loop adds one more, so all three bytes of the character are passed over and one
            // replacement stands for them.
            i += 2;
        } else {
            out += utf8[i];
        }
    }
}

} // namespace

WorkbookWriter::WorkbookWriter(const QString& path, const QString& scratchFolder)
    : scratchFolderName(QFile::encodeName(scratchFolder)) {
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = scratchFolderName.data();
    workbook = workbook_new_opt(QFile::encodeName(path).constData(), &options);
    if (workbook)
        sheet = workbook_add_worksheet(workbook, nullptr);
    good = sheet != nullptr;
}

WorkbookWriter::~WorkbookWriter() {
    if (workbook)
        workbook_close(workbook);
}

void WorkbookWriter::writeText(int row, int column, std::string_view utf8) {
    if (!good)
        return;
    // The cleaned copy goes into a member string, whose capacity serves the next cell, and gives
    // the library the terminated text that a string_view does not promise.
    copyXmlSafe(utf8, cell);
    good = worksheet_write_string(sheet, static_cast<lxw_row_t>(row), static_cast<lxw_col_t>(column),
                                  cell.c_str(), nullptr) == LXW_NO_ERROR;
}

bool WorkbookWriter::finish() {
    if (!workbook)
        return false;
    const bool closed = workbook_close(workbook) == LXW_NO_ERROR;
    // Closing frees the workbook even when it fails, so the destructor must not see it again.
    workbook = nullptr;
    return good && closed;
}
