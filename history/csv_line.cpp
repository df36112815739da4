/*
 * Joins fields into one CSV record, quoting just those that would otherwise break its structure.
 */
#include "history/csv_line.h"

namespace {

bool needsQuotes(const QString& field) {
    for (const QChar c : field) {
        if (c == QLatin1Char(',') || c == QLatin1Char('"') || c == QLatin1Char('\n') ||
            c == QLatin1Char('\r'))
            return true;
    }
    return false;
}

QString quoted(QString field) {
    // Inner quotes are doubled before the outer ones are added, or the outer ones would be doubled
    // too: a"b becomes "a""b".
    field.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + field + QLatin1Char('"');
}

} // namespace

QByteArray csvLine(const QStringList& fields) {
    QStringList written;
    written.reserve(fields.size());
    for (const QString& field : fields)
        written << (needsQuotes(field) ? quoted(field) : field);
    return (written.join(QLatin1Char(',')) + QLatin1String("\r\n")).toUtf8();
}
