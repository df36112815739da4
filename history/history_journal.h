#pragma once

#include "history/row_file.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <optional>

// The history written to disk as it grows, so that a crash or a power cut loses at most the read
// cycle in progress: one CSV file per run of the program, appended to when it exists (UTF-8 with a byte order
// mark so that spreadsheets take it as UTF-8; the header row in the language of the moment the file is made,
// then the 53 texts of every row), synced to the disk after every row. The file is made with
// the first row. When it cannot be made or written, failed() is emitted once, the file is left
// ending with its last whole row and every later row is dropped.
class HistoryJournal : public QObject {
    Q_OBJECT
public:
    static constexpr int MAX_AGE_DAYS = 30;
    static constexpr qint64 MAX_TOTAL_BYTES = 1000LL * 1000 * 1000;

    // <AppDataLocation>/history
    static QString defaultFolder();
    // The stored setting HistoryJournal; on when it is absent.
    static bool enabledInSettings();
    // When this run of the program began (the first call of this function).
    static QDateTime programStart();
    // The journal of a run that started at `started`: history_yyyy-MM-dd_hh-mm-ss.csv.
    static QString fileNameFor(const QDateTime& started);
    // When the run whose journal is at `path` started, from the file's name; none for a file of
    // another name.
    static std::optional<QDateTime> startOf(const QString& path);
    // Removes the journals in `folder` last written more than MAX_AGE_DAYS before `now`, then the
    // oldest others until they add up to less than maxTotalBytes. Other files stay. Returns the
    // names removed.
    static QStringList prune(const QString& folder, const QDateTime& now,
                             qint64 maxTotalBytes = MAX_TOTAL_BYTES);

    HistoryJournal(const QString& folder, const QDateTime& started, QObject* parent = nullptr);

    // Appends one row of texts; makes the file first when this is the first row.
    void append(const QStringList& texts);
    bool hasFailed() const { return broken; }
    QString filePath() const { return file.fileName(); }

signals:
    void failed(const QString& path, const QString& reason);

private:
    bool create();
    void fail(const QString& reason);

    const QString folder;
    RowFile file;
    bool broken = false;
};
