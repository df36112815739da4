#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// Files the bridge reads whole at start (its configuration, a password): only regular files, and
// only up to a size, so that a pipe, a device or a huge file can neither block the start nor fill
// the memory.
namespace boundedfile {

// The file's bytes; nothing, with the reason ("not a regular file", "more than N bytes", the
// system's text), when it cannot be read or is not a regular file of at most maxBytes.
std::optional<QByteArray> read(const QString& path, qint64 maxBytes, QString* error);

} // namespace boundedfile
