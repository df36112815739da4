#include "bridge/bounded_file.h"

#include <QFile>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace boundedfile {

namespace {

QString systemError() {
    return QString::fromLocal8Bit(std::strerror(errno));
}

QString tooLong(qint64 maxBytes) {
    return QStringLiteral("more than %1 bytes").arg(maxBytes);
}

} // namespace

std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error) {
    // Not blocking, so that opening a pipe does not wait for a writer; the kind of file is known
    // only once it is open, as it may change between a look and the opening.
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (descriptor < 0) {
        *error = systemError();
        return std::nullopt;
    }
    QFile file;
    file.open(descriptor, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle);
    struct stat status {};
    if (::fstat(descriptor, &status) != 0) {
        *error = systemError();
        return std::nullopt;
    }
    if (!S_ISREG(status.st_mode)) {
        *error = QStringLiteral("not a regular file");
        return std::nullopt;
    }
    if (status.st_size > maxBytes) {
        *error = tooLong(maxBytes);
        return std::nullopt;
    }
    // The file may have grown since.
    QByteArray content = file.read(maxBytes + 1);
    if (content.size() > maxBytes) {
        *error = tooLong(maxBytes);
        return std::nullopt;
    }
    if (file.error() != QFileDevice::NoError) {
        *error = file.errorString();
        return std::nullopt;
    }
    return content;
}

} // namespace boundedfile
