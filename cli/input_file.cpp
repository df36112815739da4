/*
 * Tests existence first, then for a directory; an empty text means neither test found a problem.
 */
#include "cli/input_file.h"

#include <QFileInfo>

QString inputFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists())
        return QStringLiteral("%1: no such file").arg(path);
    if (info.isDir())
        return QStringLiteral("%1: is a directory").arg(path);
    return QString();
}
