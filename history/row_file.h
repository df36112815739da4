#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

// A file that grows by whole rows, each handed to the disk (fdatasync) before the next is written,
// so that a crash or a power cut loses at most the row in progress. A row the disk takes only in
// part is cut off again: the file always ends with its last whole row.
class RowFile {
public:
    explicit RowFile(const QString& path) : file(path) {}

    // Open the file to append to it, or emptied; false with errorString() when it cannot be.
    bool openToAppend() { return open(QIODevice::WriteOnly | QIODevice::Append); }
    bool openEmptied() { return open(QIODevice::WriteOnly | QIODevice::Truncate); }
    bool isOpen() const { return file.isOpen(); }
    // Writes one row and syncs it. On failure the file is cut back to its last whole row and closed.
    bool append(const QByteArray& row);
    // The size up to the end of the last whole row.
    qint64 size() const { return completeSize; }
    QString fileName() const { return file.fileName(); }
    // The system's reason for the last failure.
    QString errorString() const { return error; }

private:
    bool open(QIODevice::OpenMode mode);
    bool writeAndSync(const QByteArray& row);
    void cutBack();

    QFile file;
    qint64 completeSize = 0;
    QString error;
};
