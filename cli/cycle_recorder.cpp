/*
 * Records each read cycle as one row of an in-memory model while passing the replies on to the
 * caller. Call open first, as it writes the CSV header; run then adds a row per cycle, and finish
 * comes last to report a CSV failure or save the rows as a workbook.
 */
#include "cli/cycle_recorder.h"

#include "history/csv_line.h"
#include "history/history_columns.h"
#include "history/history_workbook.h"
#include "monitor/record_cells.h"

namespace hc = historycolumns;

namespace {

QString cannotWrite(const QString& path, const QString& reason) {
    return QStringLiteral("cannot write %1: %2").arg(path, reason);
}

} // namespace

CycleRecorder::CycleRecorder(const QString& csvPath, const QString& workbookPath)
    : csv(csvPath), workbookPath(workbookPath) {}

bool CycleRecorder::open(QString& error) {
    if (csv.fileName().isEmpty())
        return true;
    if (!csv.open(QIODevice::WriteOnly | QIODevice::Truncate) || !writeCsvLine(hc::headerLabels())) {
        error = cannotWrite(csv.fileName(), csv.errorString());
        return false;
    }
    return true;
}

LinkSession::Outcome CycleRecorder::run(LinkSession& session, const LinkSession::ReplyHandler& onReply) {
    if (!isRecording())
        return session.run(onReply);
    // Added before the cycle runs, so the replies have a row to fill and a failed cycle still
    // leaves one.
    records.addRow();
    const LinkSession::Outcome outcome = session.run([&](uint8_t cmd, const uint8_t* reply) {
        for (const recordcells::RecordCell& cell : recordcells::ofReply(cmd, reply))
            records.setRecordCell(cell.column, cell.text);
        if (onReply)
            onReply(cmd, reply);
    });
    if (csv.isOpen())
        appendCsvRow(records.recordCount() - 1);
    return outcome;
}

void CycleRecorder::appendCsvRow(int row) {
    // The failure is sticky: after one failed row no later row is tried, and finish reports it.
    if (!csvFailed && !writeCsvLine(records.rowTexts(row).mid(0, hc::SHOWN_COLUMNS)))
        csvFailed = true;
}

bool CycleRecorder::writeCsvLine(const QStringList& fields) {
    const QByteArray line = csvLine(fields);
    // The flush counts too, so an error that shows only when the buffer is written out fails this
    // row and not a later one.
    return csv.write(line) == line.size() && csv.flush();
}

bool CycleRecorder::finish(QString& error) {
    if (csvFailed) {
        error = cannotWrite(csv.fileName(), csv.errorString());
        return false;
    }
    if (workbookPath.isEmpty())
        return true;
    if (!historyworkbook::save(workbookPath, hc::headerLabels(), records.snapshot())) {
        error = cannotWrite(workbookPath, QStringLiteral("the workbook could not be saved"));
        return false;
    }
    return true;
}
