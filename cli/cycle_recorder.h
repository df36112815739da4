#pragma once

#include "cli/link_session.h"
#include "history/record_model.h"

#include <QFile>
#include <QString>

// The read cycles of `read`, recorded as the window's history records them: one row per cycle
// with its number, its start time and the texts of the replies it brought (a cycle that failed
// or was interrupted keeps what it got). With a CSV file, each row is appended to it as soon as
// its cycle is over; with a workbook file, the workbook is written when the command ends.
class CycleRecorder {
public:
    // Empty paths record nothing.
    CycleRecorder(const QString& csvPath, const QString& workbookPath);

    // Starts the CSV file with its header row; false with a one-line reason when it cannot.
    bool open(QString& error);
    // Runs the batch of one read cycle on the session, recording it as one row.
    LinkSession::Outcome run(LinkSession& session, const LinkSession::ReplyHandler& onReply);
    // Writes the workbook; false with a one-line reason when a file could not be written.
    bool finish(QString& error);

private:
    bool isRecording() const { return csv.isOpen() || !workbookPath.isEmpty(); }
    void appendCsvRow(int row);
    bool writeCsvLine(const QStringList& fields);

    HistoryRecordModel records;
    QFile csv;
    QString workbookPath;
    bool csvFailed = false;
};
