#pragma once

#include "cli/link_session.h"
#include "history/record_model.h"
#include "history/row_file.h"
#include "session/read_cycle_job.h"

#include <QString>

// The read cycles of `read`, recorded as the window's history records them: one row per cycle
// with its number, its start time and the texts of the replies it brought (a cycle that failed
// or was interrupted keeps what it got). With a CSV file, each row is appended to it and synced as
// soon as its cycle is over; with a workbook file, the workbook is written when the command ends.
class CycleRecorder {
public:
    // Empty paths record nothing.
    CycleRecorder(const QString& csvPath, const QString& workbookPath);

    // Starts the CSV file with its header row and makes sure the workbook's folder takes a file;
    // false with a one-line reason when either cannot be written.
    bool open(QString& error);
    // Runs the batch of one read cycle on the session, recording it as one row. A CSV file that
    // cannot take the row is cut back to its last whole row, said at once on stderr and left alone
    // from then on.
    JobResult run(LinkSession& session, ReadCycleJob& cycle);
    // Writes the workbook; false with a one-line reason when it could not be written.
    bool finish(QString& error);
    bool csvHasFailed() const { return csvFailed; }

private:
    bool isRecording() const { return csv.isOpen() || !workbookPath.isEmpty(); }
    bool openCsv(QString& error);
    bool checkWorkbookFolder(QString& error) const;
    void appendCsvRow(int row);

    HistoryRecordModel records;
    RowFile csv;
    QString workbookPath;
    bool csvFailed = false;
};
