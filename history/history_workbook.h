#pragma once

#include "history/record_rows.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace historyworkbook {

// Called after each history row written, with the number of rows written so far.
using Progress = std::function<void(int rowsWritten)>;

// Writes the workbook of the history: row 1 the headers, row r + 1 every text of history row r.
// The file at `path` is replaced only once the new one is complete; false when it could not be.
bool save(const QString& path, const QStringList& headers, const RecordRows& rows,
          const Progress& progress = {});

} // namespace historyworkbook
