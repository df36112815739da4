#include "history/row_file.h"

#include "files/file_replacement.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// A write the disk took in part leaves no error in QFile; errno still holds why.
QString systemReason(const QFile& file) {
    return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
}

} // namespace

// Unbuffered: a row the disk refuses must not wait in a buffer to be written after the cut.
bool RowFile::open(QIODevice::OpenMode mode) {
    if (!file.open(mode | QIODevice::Unbuffered)) {
        error = file.errorString();
        return false;
    }
    completeSize = file.size();
    return true;
}

bool RowFile::openReplacing(const QByteArray& firstRow) {
    FileReplacement replacement(path);
    if (replacement.temporaryPath().isEmpty()) {
        error = replacement.errorString();
        return false;
    }
    file.setFileName(replacement.temporaryPath());
    if (!open(QIODevice::WriteOnly | QIODevice::Append) || !append(firstRow))
        return false;
    if (!replacement.commit()) {
        error = replacement.errorString();
        file.close();
        return false;
    }
    return true;
}

bool RowFile::append(const QByteArray& row) {
    if (!writeAndSync(row)) {
        cutBack();
        return false;
    }
    completeSize += row.size();
    return true;
}

bool RowFile::writeAndSync(const QByteArray& row) {
    errno = 0;
    if (file.write(row) != row.size() || ::fdatasync(file.handle()) != 0) {
        error = systemReason(file);
        return false;
    }
    return true;
}

// Through the open file: its name may have changed since it was opened.
void RowFile::cutBack() {
    if (::ftruncate(file.handle(), completeSize) != 0)
        qWarning("cannot cut %s back to its last whole row: %s", qUtf8Printable(path), std::strerror(errno));
    file.close();
}
