/*
 * Streams a header row and then the packed history rows into a temporary file, which takes the
 * target's place only when both the writer and the commit succeed.
 */
#include "history/history_workbook.h"

#include "files/file_replacement.h"
#include "history/workbook_writer.h"

namespace historyworkbook {

namespace {

void writeHeaders(WorkbookWriter& writer, const QStringList& headers) {
    for (int column = 0; column < headers.size(); ++column) {
        const QByteArray utf8 = headers.at(column).toUtf8();
        writer.writeText(0, column, std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())));
    }
}

void writeRows(WorkbookWriter& writer, const RecordRows& rows, const Progress& progress) {
    for (int row = 0; row < rows.size(); ++row) {
        // One reader walks the packed row front to back, so the texts have to be taken in column
        // order and no more than textsPerRow() of them.
        packedtexts::Reader reader(rows.packedRow(row));
        for (int column = 0; column < rows.textsPerRow(); ++column)
            writer.writeText(row + 1, column, reader.next());
        if (progress)
            progress(row + 1);
    }
}

} // namespace

bool save(const QString& path, const QStringList& headers, const RecordRows& rows, const Progress& progress) {
    FileReplacement file(path);
    if (file.temporaryPath().isEmpty())
        return false;
    WorkbookWriter writer(file.temporaryPath(), file.folder());
    writeHeaders(writer, headers);
    writeRows(writer, rows, progress);
    // The short circuit keeps an unfinished workbook away from the target: commit() runs only
    // after finish() has succeeded.
    return writer.finish() && file.commit();
}

} // namespace historyworkbook
