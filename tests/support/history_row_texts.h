#pragma once

#include "health/pack_reading.h"

#include <QDateTime>
#include <QStringList>

// The 53 texts of the history row that the window records for a read cycle that brought `reading`
// (its cells, pack state, the first temperatures as sensors 1, 2, ..., the design capacity),
// numbered `number` and started at `started`, written as the replies of a cycle write them.
QStringList historyRowTexts(const packhealth::PackReading& reading, int number, const QTime& started);
