/*
 * Drags flagged widgets with the mouse: a left press records where the widget was gripped, moves
 * reposition it while the drag flag is set, and a release clears the flag. The flag and the offset
 * are shared by the whole application.
 */
#include "app/appinit.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>

AppInit* AppInit::get() {
    static AppInit* const instance = new AppInit;
    return instance;
}

void AppInit::installOnApplication() {
    qApp->installEventFilter(this);
}

bool AppInit::eventFilter(QObject* watched, QEvent* event) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (!widget || !widget->property("canMove").toBool())
        return false;

    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() != Qt::LeftButton)
            return false;
        dragging = true;
        // pos() is relative to the parent, whose origin cancels out when the offset is subtracted
        // again.
        grabOffset = mouse->globalPos() - widget->pos();
        return true;
    }
    case QEvent::MouseButtonRelease:
        dragging = false;
        return true;
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        if (!dragging || mouse->buttons() == Qt::NoButton)
            return false;
        widget->move(mouse->globalPos() - grabOffset);
        return true;
    }
    default:
        return false;
    }
}
