#pragma once

#include <QObject>
#include <QString>

namespace namedwidget {

// Logs once per container and name that a widget the code looks for is not there.
void reportMissing(const QObject& container, const QString& name);

// The child of that name and type; nullptr, and one log line, when the form has none.
template <typename T> T* find(const QObject& container, const QString& name) {
    T* widget = container.findChild<T*>(name);
    if (!widget)
        reportMissing(container, name);
    return widget;
}

} // namespace namedwidget
