#pragma once

#include <QString>
#include <QStringList>

namespace logtail {

// The last `count` lines of a text file (UTF-8), read from its end, so a log of many megabytes
// costs only its tail; empty when the file cannot be read.
QStringList lastLines(const QString& path, int count);

} // namespace logtail
