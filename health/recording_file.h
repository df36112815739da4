#pragma once

#include "health/history_rows.h"

#include <QString>

namespace packhealth {

// Feeds every row of a history journal or of a `kelvane-cli read --csv` file to the feed, one at
// a time: the file's size does not matter. A journal's start comes from its name
// (HistoryJournal::fileNameFor); a file of another name continues nothing before it. False, with
// the reason in `error`, when the file cannot be read.
bool feedRecordingFile(const QString& path, HistoryRowFeed& feed, QString& error);

} // namespace packhealth
