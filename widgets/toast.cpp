/*
 * Runs a short message through a chain of callbacks. showAnimated starts the slide, its end starts
 * the rest timer, and the timer deletes the toast. The parent may delete it earlier, which also
 * ends the animation and the pending timer.
 */
#include "widgets/toast.h"

#include <QGraphicsDropShadowEffect>
#include <QPropertyAnimation>
#include <QTimer>

Toast::Toast(QWidget* parent, const QString& text, int width, int height) : QLabel(parent) {
    setText(text);
    adjustSize();
    setWordWrap(true);
    setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    setFixedSize(width, height);
    // The fixed size must be set by now, and the parent must not be null. With 180 x 40 in an 800
    // x 600 parent, x is 310 and the toast slides from 600 to 300. A later resize of the parent is
    // not followed.
    x = (parent->width() - this->width()) / 2;
    startY = parent->height();
    endY = parent->height() / 2;
    setStyleSheet(QStringLiteral("QLabel{    color:#FFFFFF;    font:15px;    font-weight:500;    "
                                 "background-color:rgb(20,125,188);    padding:3px;    border-radius:5;}"));
    auto* shadow = new QGraphicsDropShadowEffect;
    shadow->setBlurRadius(10);
    shadow->setColor(QColor(0, 0, 0, 160));
    shadow->setOffset(5, 5);
    setGraphicsEffect(shadow);
}

void Toast::popUp(QWidget* parent, const QString& text, int width, int height) {
    (new Toast(parent, text, width, height))->showAnimated();
}

void Toast::showAnimated() {
    auto* slide = new QPropertyAnimation(this, "pos", this);
    slide->setDuration(SLIDE_MS);
    slide->setStartValue(QPoint(x, startY));
    slide->setEndValue(QPoint(x, endY));
    slide->setEasingCurve(QEasingCurve::OutCubic);
    connect(slide, &QPropertyAnimation::finished, this, &Toast::animationFinished);
    show();
    slide->start(QAbstractAnimation::DeleteWhenStopped);
}

void Toast::animationFinished() {
    QTimer::singleShot(REST_MS, this, &Toast::delSelf);
}

void Toast::delSelf() {
    // Requires a heap object, and nothing may touch a member after this.
    delete this;
}
