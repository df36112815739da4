/*
 * Turns the compiler's date and time texts into a sortable-date stamp and joins it with product
 * and version.
 */
#include "app/build_info.h"

#include <QDate>
#include <QLocale>
#include <QTime>

namespace buildinfo {

QString buildStamp(const QString& compilerDate, const QString& compilerTime) {
    QString dateText = compilerDate;
    // A one-digit day is padded with a space, while "dd" needs two digits: "Jun  5 2024" becomes
    // "Jun 05 2024".
    dateText.replace(QLatin1String("  "), QLatin1String(" 0"));
    // Month names from __DATE__ are English whatever the user's locale.
    const QDate date = QLocale(QLocale::English).toDate(dateText, QStringLiteral("MMM dd yyyy"));
    const QTime time = QTime::fromString(compilerTime, QStringLiteral("hh:mm:ss"));
    return time.toString(QStringLiteral("hh:mm:ss")) + QLatin1Char(' ') +
           date.toString(QStringLiteral("yyyy.MM.dd"));
}

QString thisBuildStamp() {
    return buildStamp(QStringLiteral(__DATE__), QStringLiteral(__TIME__));
}

QString versionText(const QString& productName, const QString& version, const QString& stamp) {
    return productName + QLatin1Char(':') + version + QLatin1String(", ") + QLatin1String("Build Time:") +
           stamp;
}

} // namespace buildinfo
