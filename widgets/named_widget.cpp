/*
 * Warns about a missing widget once per run, remembering the pairs already reported.
 */
#include "widgets/named_widget.h"

#include <QDebug>
#include <QSet>

namespace namedwidget {

void reportMissing(const QObject& container, const QString& name) {
    static QSet<QString> reported;
    // Containers with the same object name share an entry, so only the first is logged.
    const QString key = container.objectName() + QLatin1Char('/') + name;
    if (reported.contains(key))
        return;
    reported.insert(key);
    qWarning() << "widget not found:" << name << "in" << container.objectName();
}

} // namespace namedwidget
