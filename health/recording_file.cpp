/*
 * Streams a CSV recording into the feed row by row, so rows handed over before a read error stay
 * with the feed.
 */
#include "health/recording_file.h"

#include "history/csv_reader.h"
#include "history/history_journal.h"

#include <QFile>
#include <algorithm>

namespace packhealth {

bool feedRecordingFile(const QString& path, HistoryRowFeed& feed, QString& error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    feed.beginRecording(HistoryJournal::startOf(path));
    CsvReader reader(file);
    RowTexts row;
    while (reader.next()) {
        // The row is reused, so texts beyond count may still be an earlier record's; fields past
        // its capacity are dropped.
        row.count = std::min(reader.fieldCount(), static_cast<int>(row.texts.size()));
        for (int k = 0; k < row.count; ++k)
            row.texts[k] = reader.field(k);
        feed.add(row);
    }
    // next() returns false at the end and on an error alike.
    if (reader.failed()) {
        error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    return true;
}

} // namespace packhealth
