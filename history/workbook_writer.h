#pragma once

#include <QByteArray>
#include <QString>
#include <string>
#include <string_view>

struct lxw_workbook;
struct lxw_worksheet;

// A new .xlsx file of one worksheet of texts, written row after row in the library's
// constant-memory mode: each row goes to a scratch file once the next one starts, so memory stays
// flat however many rows there are. Every value is a text cell with the default format, so a text
// that begins with "=" stays a text. An empty text leaves its cell empty.
class WorkbookWriter {
public:
    // The scratch file lies in `scratchFolder`; nothing is written to `path` before finish().
    WorkbookWriter(const QString& path, const QString& scratchFolder);
    ~WorkbookWriter();
    WorkbookWriter(const WorkbookWriter&) = delete;
    WorkbookWriter& operator=(const WorkbookWriter&) = delete;

    // Row and column count from 0; rows come in ascending order. A character that XML 1.0 does
    // not allow (a control character other than tab, line feed and carriage return, U+FFFE,
    // U+FFFF) is written as U+FFFD, so that the workbook still opens.
    void writeText(int row, int column, std::string_view utf8);
    // Writes the file and ends the workbook; false when anything failed and the file is unusable.
    bool finish();

private:
    QByteArray scratchFolderName; // the library keeps a pointer to it
    lxw_workbook* workbook = nullptr;
    lxw_worksheet* sheet = nullptr;
    std::string cell;
    bool good = false;
};
