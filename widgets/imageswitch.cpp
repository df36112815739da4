/*
 * Draws a switch by fitting one of two pictures into the widget. The painted path is held in
 * shownPicture, which has to be derived again whenever the state or the picture pair changes,
 * since paintEvent looks at nothing else. Only a mouse press emits the signal, so code that sets
 * the state does not hear its own change.
 */
#include "widgets/imageswitch.h"

#include <QPainter>
#include <QPixmap>

namespace {

constexpr QSize PILL_SIZE(87, 28);
constexpr QSize SPLIT_SIZE(96, 38);

} // namespace

ImageSwitch::ImageSwitch(QWidget* parent) : QWidget(parent) {}

QSize ImageSwitch::sizeHint() const {
    return PILL_SIZE;
}

QSize ImageSwitch::minimumSizeHint() const {
    return PILL_SIZE;
}

void ImageSwitch::setChecked(bool isChecked) {
    if (isChecked == checked)
        return;
    checked = isChecked;
    shownPicture = pictureForState();
    update();
}

void ImageSwitch::setButtonStyle(ImageSwitch::ButtonStyle buttonStyle) {
    if (buttonStyle == style)
        return;
    style = buttonStyle;
    switch (buttonStyle) {
    case ButtonStyle_1:
    case ButtonStyle_2:
        // The enum's number is part of the resource name: ButtonStyle_1 gives btncheckoff1.png.
        // Renumbering the styles would break these paths.
        offPicture = QStringLiteral(":/image/btncheckoff%1.png").arg(int(buttonStyle));
        onPicture = QStringLiteral(":/image/btncheckon%1.png").arg(int(buttonStyle));
        resize(PILL_SIZE);
        break;
    case ButtonStyle_3:
        offPicture = QStringLiteral(":/image/btncheckoff3.png");
        onPicture = QStringLiteral(":/image/btncheckon3.png");
        resize(SPLIT_SIZE);
        break;
    }
    shownPicture = pictureForState();
    update();
    updateGeometry();
}

void ImageSwitch::mousePressEvent(QMouseEvent*) {
    // Any mouse button toggles. The state is stored before the signal goes out, so a slot reads
    // the new value and may call setChecked to take it back without a second signal.
    checked = !checked;
    shownPicture = pictureForState();
    update();
    emit checkStateChanged(checked);
}

void ImageSwitch::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    const QPixmap picture =
        QPixmap(shownPicture).scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
    const QPoint centre = rect().center();
    painter.drawPixmap(centre.x() - picture.width() / 2, centre.y() - picture.height() / 2, picture);
}
