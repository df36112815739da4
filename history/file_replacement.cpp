/*
 * Creates an empty file with a random name in the target's own folder and later renames it over
 * the target. The temporary name doubles as state: it is set only while there is a file to commit
 * or remove.
 */
#include "history/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cstdio>

FileReplacement::FileReplacement(const QString& target) : target(target) {
    const QFileInfo info(target);
    const QString candidate =
        info.dir().filePath(QStringLiteral(".%1.%2")
                                .arg(info.fileName())
                                .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
    QFile file(candidate);
    // NewOnly refuses a name already taken, so no existing file is emptied.
    if (file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        temporary = candidate;
    else
        failure = file.errorString();
}

FileReplacement::~FileReplacement() {
    if (!temporary.isEmpty())
        QFile::remove(temporary);
}

QString FileReplacement::folder() const {
    return QFileInfo(target).absolutePath();
}

bool FileReplacement::commit() {
    if (temporary.isEmpty())
        return false;
    // Permissions are set before the rename, so the target never appears with different ones.
    if (QFileInfo::exists(target))
        QFile::setPermissions(temporary, QFile::permissions(target));
    // rename() replaces the target in one step; QFile::rename refuses an existing target.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        return false;
    // Without this the destructor would still try to remove the old name.
    temporary.clear();
    return true;
}
