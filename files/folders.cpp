/*
 * Creates a folder path from the top down: make() calls itself for the parent first and stops at
 * the first level that fails.
 */
#include "files/folders.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <sys/stat.h>

namespace folders {

namespace {

constexpr mode_t NEW_FOLDER_MODE = 0777; // less the umask, as for any new folder

} // namespace

bool make(const QString& path, QString& error) {
    const QString folder = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    if (QFileInfo(folder).isDir())
        return true;
    const QString parent = QFileInfo(folder).path();
    // The root is its own parent, which ends the recursion.
    if (parent != folder && !make(parent, error))
        return false;
    if (::mkdir(QFile::encodeName(folder).constData(), NEW_FOLDER_MODE) == 0)
        return true;
    int reason = errno;
    // Something took the name since the check above, or a file was there all along. A folder is as
    // good as one made here; anything else is reported as ENOTDIR.
    if (reason == EEXIST) {
        if (QFileInfo(folder).isDir())
            return true;
        reason = ENOTDIR;
    }
    error = QString::fromLocal8Bit(std::strerror(reason));
    return false;
}

} // namespace folders
