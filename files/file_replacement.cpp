/*
 * Writes new contents beside a target file and swaps them in with a rename. The constructor
 * creates the temporary file, write() appends to it, and commit() syncs, sets permissions, closes,
 * renames and syncs the folder, in that order. The descriptor and the temporary name double as
 * state: while either is set, the destructor still has something to close or remove.
 */
#include "files/file_replacement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr mode_t NEW_FILE_MODE = 0666; // less the umask, as for any new file
constexpr mode_t PERMISSION_BITS = 07777;

// The name stays in the target's folder because rename() cannot cross file systems. The 64 random
// bits, as 16 digits, make a clash with another writer unlikely.
QString temporaryNameFor(const QFileInfo& target) {
    return target.dir().filePath(
        QStringLiteral(".%1.%2")
            .arg(target.fileName())
            .arg(QRandomGenerator::global()->generate64(), 16, 16, QLatin1Char('0')));
}

int openFile(const QString& path, int flags, mode_t mode = 0) {
    int descriptor = -1;
    // A signal can interrupt open() before it has done anything, so EINTR means try again.
    // O_CLOEXEC keeps the descriptor out of programs started meanwhile.
    do
        descriptor = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC, mode);
    while (descriptor < 0 && errno == EINTR);
    return descriptor;
}

bool writeAll(int descriptor, const char* data, qint64 size) {
    while (size > 0) {
        // write() may take fewer bytes than it was given: if 4 of 10 go out, the loop goes on with
        // the other 6.
        const ssize_t written = ::write(descriptor, data, static_cast<size_t>(size));
        if (written < 0 && errno == EINTR)
            continue;
        if (written < 0)
            return false;
        data += written;
        size -= written;
    }
    return true;
}

} // namespace

FileReplacement::FileReplacement(const QString& target) : target(target) {
    const QString candidate = temporaryNameFor(QFileInfo(target));
    // With O_EXCL the call fails if the name is taken, so no existing file is opened and written
    // over.
    descriptor = openFile(candidate, O_WRONLY | O_CREAT | O_EXCL, NEW_FILE_MODE);
    if (descriptor < 0)
        fail();
    else
        temporary = candidate;
}

FileReplacement::~FileReplacement() {
    if (descriptor >= 0)
        ::close(descriptor);
    if (!temporary.isEmpty())
        QFile::remove(temporary);
}

QString FileReplacement::folder() const {
    return QFileInfo(target).absolutePath();
}

bool FileReplacement::fail() {
    // Reads errno, so it must run right after the failed call, before another one can change it.
    failure = QString::fromLocal8Bit(std::strerror(errno));
    return false;
}

bool FileReplacement::write(const QByteArray& bytes) {
    if (descriptor < 0)
        return false;
    return writeAll(descriptor, bytes.constData(), bytes.size()) || fail();
}

bool FileReplacement::commit() {
    if (descriptor < 0)
        return false;
    if (::fsync(descriptor) != 0 || !keepTargetPermissions())
        return fail();
    // close() is where some file systems report a write that did not reach the disk.
    const int closed = ::close(descriptor);
    // Cleared even if close() failed: the number may soon belong to another file, which the
    // destructor would then close.
    descriptor = -1;
    if (closed != 0)
        return fail();
    // rename() replaces the target in one step; QFile::rename refuses an existing target.
    if (::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(target).constData()) != 0)
        return fail();
    // The name is gone after the rename; clearing it leaves the destructor nothing to remove.
    temporary.clear();
    return syncFolder();
}

bool FileReplacement::keepTargetPermissions() {
    struct stat existing {};
    // If stat() fails, as it does when there is no target yet, the new file keeps the mode it was
    // created with.
    if (::stat(QFile::encodeName(target).constData(), &existing) != 0)
        return true;
    return ::fchmod(descriptor, existing.st_mode & PERMISSION_BITS) == 0;
}

bool FileReplacement::syncFolder() {
    const int folderDescriptor = openFile(folder(), O_RDONLY | O_DIRECTORY);
    if (folderDescriptor < 0)
        return fail();
    // fail() runs before close(), which could overwrite errno.
    const bool synced = ::fsync(folderDescriptor) == 0 || fail();
    ::close(folderDescriptor);
    return synced;
}

namespace filereplacement {

bool replace(const QString& target, const QByteArray& contents, QString& error) {
    FileReplacement file(target);
    if (file.write(contents) && file.commit())
        return true;
    error = file.errorString();
    return false;
}

} // namespace filereplacement
