#include "history/row_file.h"

#include <cerrno>
#include <cstring>
#include <unistd.h>

namespace {

// QFile reports a write that failed in its buffer's flush as "Unknown error"; errno still holds why.
QString systemReason(const QFile& file) {
    return errno != 0 ? QString::fromLocal8Bit(std::strerror(errno)) : file.errorString();
}

} // namespace

bool RowFile::open(QIODevice::OpenMode mode) {
    if (!file.open(mode)) {
        error = file.errorString();
        return false;
    }
    completeSize = file.size();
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
    if (file.write(row) != row.size() || !file.flush() || ::fdatasync(file.handle()) != 0) {
        error = systemReason(file);
        return false;
    }
    return true;
}

void RowFile::cutBack() {
    file.close();
    QFile::resize(file.fileName(), completeSize);
}
