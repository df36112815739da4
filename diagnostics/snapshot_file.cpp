#include "diagnostics/snapshot_file.h"

#include "history/file_replacement.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace snapshotfile {

namespace {

bool writeSynced(const QString& path, const QByteArray& bytes, QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(bytes) != bytes.size() ||
        !file.flush()) {
        *error = file.errorString();
        return false;
    }
    if (::fsync(file.handle()) != 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return false;
    }
    return true;
}

} // namespace

bool save(const QString& path, const SupportSnapshot& snapshot, QString* error) {
    FileReplacement replacement(path);
    QString reason = replacement.errorString();
    if (!replacement.temporaryPath().isEmpty() &&
        writeSynced(replacement.temporaryPath(), supportsnapshot::toJson(snapshot), &reason)) {
        if (replacement.commit())
            return true;
        reason = QString::fromLocal8Bit(std::strerror(errno));
    }
    *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return false;
}

bool load(const QString& path, BoardRecord* board, QString* error) {
    const QFileInfo info(path);
    QFile file(path);
    QString reason;
    if (!info.exists())
        reason = QStringLiteral("no such file");
    else if (info.isDir())
        reason = QStringLiteral("is a directory");
    else if (!file.open(QIODevice::ReadOnly))
        reason = file.errorString();
    else if (supportsnapshot::parseBoard(file.readAll(), board, &reason))
        return true;
    *error = QStringLiteral("%1: %2").arg(path, reason);
    return false;
}

} // namespace snapshotfile
