#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file that grows by whole rows, each handed to the disk (fdatasync) before the next is written,
// so that a crash or a power cut loses at most the row in progress. A row the disk takes only in
// part is cut off again: the file always ends with its last whole row.
class RowFile {
public:
    explicit RowFile(const QString& path) : path(path), file(path) {}

    // Opens the file to append to it; false with errorString() when it cannot be.
    bool openToAppend() { return open(QIODevice::WriteOnly | QIODevice::Append); }
    // Starts a new file with its first row, written and synced under a temporary name and then
    // renamed over the file: an existing file of that name stays as it was when this fails.
    bool openReplacing(const QByteArray& firstRow);
    bool isOpen() const { return file.isOpen(); }
    // Writes one row and syncs it. On failure the file is cut back to its last whole row and closed.
    bool append(const QByteArray& row);
    // The size up to the end of the last whole row.
    qint64 size() const { return completeSize; }
    QString fileName() const { return path; }
    // The system's reason for the last failure.
    QString errorString() const { return error; }

private:
    bool open(QIODevice::OpenMode mode);
    bool writeAndSync(const QByteArray& row);
    void cutBack();

    const QString path;
    QFile file; // on a temporary name until openReplacing() has renamed it
    qint64 completeSize = 0;
    QString error;
};
