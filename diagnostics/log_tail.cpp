#include "diagnostics/log_tail.h"

#include <QFile>
#include <algorithm>

namespace logtail {

namespace {

constexpr qint64 CHUNK = 64 * 1024;

} // namespace

QStringList lastLines(const QString& path, int count) {
    QFile file(path);
    if (count <= 0 || !file.open(QIODevice::ReadOnly))
        return {};
    qint64 start = file.size();
    QByteArray tail;
    // One line break more than lines wanted: the line before the first one taken is complete.
    while (start > 0 && tail.count('\n') <= count) {
        const qint64 step = std::min(start, CHUNK);
        start -= step;
        if (!file.seek(start))
            return {};
        tail.prepend(file.read(step));
    }
    if (tail.endsWith('\n'))
        tail.chop(1);
    QList<QByteArray> lines = tail.split('\n');
    if (tail.isEmpty())
        lines.clear();
    QStringList texts;
    for (int index = std::max(0, lines.size() - count); index < lines.size(); ++index)
        texts.append(QString::fromUtf8(lines.at(index)));
    return texts;
}

} // namespace logtail
