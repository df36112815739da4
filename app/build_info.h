#pragma once

#include <QString>

namespace buildinfo {

// "hh:mm:ss yyyy.MM.dd" from the compiler's date text ("Jun 20 2024", "Jun  5 2024") and time
// text ("09:57:02").
QString buildStamp(const QString& compilerDate, const QString& compilerTime);

// The stamp of this build.
QString thisBuildStamp();

// The status-row text: "<product>:<version>, Build Time:<stamp>".
QString versionText(const QString& productName, const QString& version, const QString& stamp);

} // namespace buildinfo
