/*
 * Records read cycles into the model and, where a path was given, into a CSV file and a workbook.
 * open() has to come before record(), which skips a CSV file that is not open. CSV lines go out
 * cycle by cycle, while finish() builds the workbook from the model's rows at the end.
 */
#include "history/cycle_recorder.h"

#include "files/file_replacement.h"
#include "history/csv_line.h"
#include "history/history_columns.h"
#include "history/history_workbook.h"
#include "history/record_model.h"

#include <QFileInfo>
#include <cerrno>
#include <cstring>

namespace hc = historycolumns;

namespace {

QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

} // namespace

CycleRecorder::CycleRecorder(HistoryRecordModel& records, const QString& csvPath, const QString& workbookPath)
    : records(records), csv(csvPath), workbookPath(workbookPath) {}

bool CycleRecorder::open(QString& error) {
    // A CSV failure skips the folder check, so error keeps the first reason.
    return openCsv(error) && checkWorkbookFolder(error);
}

bool CycleRecorder::openCsv(QString& error) {
    if (csv.fileName().isEmpty())
        return true;
    if (!csv.openReplacing(csvLine(hc::headerLabels()))) {
        error = cannotWrite(csv.fileName(), csv.errorString());
        return false;
    }
    return true;
}

// The workbook is written under a temporary name beside its target when the recording ends; a
// folder that does not take that file is found now, before any cycle is lost.
bool CycleRecorder::checkWorkbookFolder(QString& error) const {
    if (workbookPath.isEmpty())
        return true;
    // The probe below would not notice a directory at the target path, because it creates its file
    // beside it.
    if (QFileInfo(workbookPath).isDir()) {
        error = cannotWrite(workbookPath, QString::fromLocal8Bit(std::strerror(EISDIR)));
        return false;
    }
    // The probe's destructor removes its file on return, and the target is never touched.
    const FileReplacement probe(workbookPath);
    if (probe.temporaryPath().isEmpty()) {
        error = cannotWrite(workbookPath, probe.errorString());
        return false;
    }
    return true;
}

bool CycleRecorder::record(const CycleRow& row, QString& error) {
    // The model takes the row first, as the CSV line is read back from it.
    records.addRow(row.started);
    for (const HistoryCell& cell : row.cells)
        records.setRecordCell(cell.column, cell.text);
    if (!csv.isOpen())
        return true;
    const int newest = records.recordCount() - 1;
    // The cut to 51 texts matches the labels in the header row.
    if (csv.append(csvLine(records.rowTexts(newest).mid(0, hc::SHOWN_COLUMNS))))
        return true;
    csvFailed = true;
    error = cannotWrite(csv.fileName(), csv.errorString());
    return false;
}

bool CycleRecorder::finish(QString& error) {
    if (workbookPath.isEmpty())
        return true;
    if (!historyworkbook::save(workbookPath, hc::headerLabels(), records.snapshot())) {
        error = cannotWrite(workbookPath, QStringLiteral("the workbook could not be saved"));
        return false;
    }
    return true;
}
