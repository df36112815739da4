/*
 * Keeps one CSV journal per program run, and finds, dates and prunes the journals of earlier runs
 * by file name. append() creates the file when the first row arrives, and every write error ends
 * in fail(), which stops further writing. fileNameFor() and startOf() share the prefix, suffix and
 * time format, so a name written by one can be read by the other.
 */
#include "history/history_journal.h"

#include "files/folders.h"
#include "history/csv_line.h"
#include "history/history_columns.h"
#include "settings/settings_scope.h"

#include <QDir>
#include <QSettings>
#include <QStandardPaths>

namespace {

const char SETTINGS_KEY[] = "HistoryJournal";
const char NAME_PREFIX[] = "history_";
const char NAME_SUFFIX[] = ".csv";
const char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
const char START_FORMAT[] = "yyyy-MM-dd_hh-mm-ss";

QStringList headerRow() {
    QStringList headers = historycolumns::headerLabels();
    // The 51 labels are padded to 53 fields, as wide as the rows below them.
    while (headers.size() < historycolumns::TEXTS_PER_ROW)
        headers << QString();
    return headers;
}

} // namespace

QString HistoryJournal::defaultFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/history");
}

bool HistoryJournal::enabledInSettings() {
    QSettings store(settingsstore::organisation(), settingsstore::applicationName());
    return store.value(QLatin1String(SETTINGS_KEY), true).toBool();
}

QDateTime HistoryJournal::programStart() {
    static const QDateTime start = QDateTime::currentDateTime();
    return start;
}

QString HistoryJournal::fileNameFor(const QDateTime& started) {
    return QLatin1String(NAME_PREFIX) + started.toString(QLatin1String(START_FORMAT)) +
           QLatin1String(NAME_SUFFIX);
}

std::optional<QDateTime> HistoryJournal::startOf(const QString& path) {
    const QString name = QFileInfo(path).fileName();
    if (!name.startsWith(QLatin1String(NAME_PREFIX)) || !name.endsWith(QLatin1String(NAME_SUFFIX)))
        return std::nullopt;
    // sizeof counts the terminating zero, hence the minus one: 8 and 4 characters. A name of 31
    // characters leaves 19 for the time, the length of START_FORMAT.
    const int prefix = int(sizeof(NAME_PREFIX)) - 1;
    const int suffix = int(sizeof(NAME_SUFFIX)) - 1;
    const QDateTime start =
        QDateTime::fromString(name.mid(prefix, name.size() - prefix - suffix), QLatin1String(START_FORMAT));
    return start.isValid() ? std::optional<QDateTime>(start) : std::nullopt;
}

QStringList HistoryJournal::prune(const QString& folder, const QDateTime& now, qint64 maxTotalBytes) {
    const QString pattern = QLatin1String(NAME_PREFIX) + QLatin1Char('*') + QLatin1String(NAME_SUFFIX);
    // Newest first.
    const QFileInfoList journals = QDir(folder).entryInfoList({pattern}, QDir::Files, QDir::Time);
    const QDateTime oldestKept = now.addDays(-MAX_AGE_DAYS);
    QStringList removed;
    qint64 total = 0;
    bool full = false;
    for (const QFileInfo& journal : journals) {
        // Once one journal does not fit, all older ones go too, even small ones. With a limit of
        // 100 and sizes 60, 50 and 10 from the newest, 60 stays, 60 + 50 reaches the limit, and
        // both 50 and 10 are removed.
        full = full || total + journal.size() >= maxTotalBytes;
        const bool tooOld = journal.lastModified() < oldestKept;
        // A journal that cannot be removed still takes up space, so it counts towards the total.
        if ((tooOld || full) && QFile::remove(journal.filePath()))
            removed << journal.fileName();
        else
            total += journal.size();
    }
    return removed;
}

HistoryJournal::HistoryJournal(const QString& folder, const QDateTime& started, QObject* parent)
    : QObject(parent), folder(folder), file(QDir(folder).filePath(fileNameFor(started))) {}

void HistoryJournal::append(const QStringList& texts) {
    // broken is tested first, so a failed journal is not created again with the next row.
    if (broken || (!file.isOpen() && !create()))
        return;
    if (!file.append(csvLine(texts)))
        fail(file.errorString());
}

bool HistoryJournal::create() {
    QString reason;
    if (!folders::make(folder, reason)) {
        fail(reason);
        return false;
    }
    // Only an empty file gets the mark and header; one being continued already has them at its
    // start.
    if (!file.openToAppend() || (file.size() == 0 && !file.append(BYTE_ORDER_MARK + csvLine(headerRow())))) {
        fail(file.errorString());
        return false;
    }
    return true;
}

void HistoryJournal::fail(const QString& reason) {
    // Set before the signal, so a slot that calls append() finds the journal already closed to new
    // rows.
    broken = true;
    emit failed(file.fileName(), reason);
}
