#pragma once

#include "history/cycle_row.h"
#include "history/row_file.h"

#include <QString>

class HistoryRecordModel;

// Read cycles recorded as the history's rows: each row with its number, its start time and the
// texts of the replies the cycle brought (a cycle that failed or was interrupted keeps what it
// got). With a CSV file, each row is appended to it and synced as soon as it is recorded; with a
// workbook file, the workbook is written by finish().
class CycleRecorder {
public:
    // The rows go into `records`; empty paths write no file.
    CycleRecorder(HistoryRecordModel& records, const QString& csvPath, const QString& workbookPath);

    // Starts the CSV file with its header row and makes sure the workbook's folder takes a file;
    // false with a one-line reason when either cannot be written.
    bool open(QString& error);
    bool writesFiles() const { return csv.isOpen() || !workbookPath.isEmpty(); }
    // Adds the cycle's row. False, with a one-line reason, when the CSV file could not take it: the
    // file is cut back to its last whole row and left alone from then on.
    bool record(const CycleRow& row, QString& error);
    // Writes the workbook; false with a one-line reason when it could not be written.
    bool finish(QString& error);
    bool csvHasFailed() const { return csvFailed; }

private:
    bool openCsv(QString& error);
    bool checkWorkbookFolder(QString& error) const;

    HistoryRecordModel& records;
    RowFile csv;
    QString workbookPath;
    bool csvFailed = false;
};
