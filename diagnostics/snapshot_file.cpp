/*
 * Moves a support snapshot between memory and disk. Saving turns it into JSON and replaces the
 * target file; loading reads the whole file and hands back the board alone. The caller's error
 * string is written only on failure, with the path in front of or inside the reason.
 */
#include "diagnostics/snapshot_file.h"

#include "files/file_replacement.h"

#include <QFile>
#include <QFileInfo>

namespace snapshotfile {

bool save(const QString& path, const SupportSnapshot& snapshot, QString* error) {
    QString reason;
    if (filereplacement::replace(path, supportsnapshot::toJson(snapshot), reason))
        return true;
    *error = QStringLiteral("cannot write %1: %2").arg(path, reason);
    return false;
}

bool load(const QString& path, BoardRecord* board, QString* error) {
    const QFileInfo info(path);
    QFile file(path);
    QString reason;
    // The chain stops at the first cause that applies, so one reason is reported. When the content
    // is at fault, parseBoard has already filled the reason.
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
