/*
 * Paints the battery gauge from values kept in the widget. The setters store a value and call
 * update(), which only schedules a repaint, so several in a row normally end in one paintEvent.
 * That event draws the face first and the needles and numbers over it. Positions follow the
 * widget's size, while needle and font sizes are fixed in pixels.
 */
#include "widgets/carwidget.h"

#include <QPainter>
#include <QPixmap>
#include <algorithm>

namespace {

const QString FACE_PICTURE = QStringLiteral(":/image/pan.jpg");
const QString NEEDLE_PICTURE = QStringLiteral(":/image/pointer.png");

// The voltage dial spans 0..150 V and the current dial -300..300 A over half a turn.
constexpr double VOLTAGE_SPAN = 150.0;
constexpr double CURRENT_SPAN = 600.0;

// Truncates to whole pixels: 0.15 of 250 is 37.5 and gives 37.
int scaled(double fraction, int length) {
    return static_cast<int>(fraction * length);
}

} // namespace

CarWidget::CarWidget(QWidget* parent) : QWidget(parent) {
    QPalette pal = palette();
    pal.setBrush(QPalette::Window, QBrush(Qt::black));
    setPalette(pal);
    setAutoFillBackground(true);
}

void CarWidget::setSoc(int percent) {
    soc = percent;
    update();
}

void CarWidget::setVoltage(double volts) {
    voltage = volts;
    update();
}

void CarWidget::setCurrent(double amps) {
    current = amps;
    update();
}

void CarWidget::setTemperatures(const int8_t* degrees) {
    // Reads TEMPERATURE_COUNT values whatever the caller passes, so a shorter array would be
    // overrun.
    std::copy_n(degrees, TEMPERATURE_COUNT, temps.begin());
    update();
}

void CarWidget::paintEvent(QPaintEvent*) {
    const int w = width();
    const int h = height();
    QPainter painter(this);
    painter.setRenderHints(QPainter::SmoothPixmapTransform | QPainter::Antialiasing |
                           QPainter::TextAntialiasing);
    painter.drawPixmap(QRect(0, 0, w, h), QPixmap(FACE_PICTURE));

    // 0 V turns the needle to -90 degrees, 75 V to 0 (upright) and 150 V to +90. Nothing is
    // clamped: 160 V gives 102.
    drawNeedle(painter, 0.2 * w, 0.45 * h, voltage * 180.0 / VOLTAGE_SPAN - 90.0);
    drawValue(painter, 20, QRect(scaled(0.1, w), scaled(0.5, h), scaled(0.2, w), scaled(0.15, h)),
              QString::number(voltage, 'f', 2));
    // Zero sits in the middle of this dial, so no offset is needed: 150 A gives 45 degrees, -300 A
    // gives -90.
    drawNeedle(painter, 0.8 * w, 0.45 * h, current * 180.0 / CURRENT_SPAN);
    drawValue(painter, 20, QRect(scaled(0.7, w), scaled(0.5, h), scaled(0.2, w), scaled(0.15, h)),
              QString::number(current, 'f', 2));
    drawValue(painter, 35, QRect(scaled(0.4, w), scaled(0.35, h), scaled(0.2, w), scaled(0.15, h)),
              QStringLiteral("%1%").arg(soc));
    for (int i = 0; i < TEMPERATURE_COUNT; ++i) {
        // Eight boxes are seven steps apart, so their left edges run from 0.09 to 0.83 of the
        // width.
        const QRect box(scaled(0.09 + i * 0.74 / 7, w), scaled(0.9, h), scaled(0.08, w), scaled(0.05, h));
        drawValue(painter, 9, box, QStringLiteral("%1℃").arg(temps[i]));
    }
}

void CarWidget::drawNeedle(QPainter& painter, double pivotX, double pivotY, double degrees) const {
    painter.save();
    // Moving the origin to the pivot before rotating makes the needle turn about its own foot. The
    // picture is then drawn from 50 pixels above the origin down to it.
    painter.translate(static_cast<int>(pivotX), static_cast<int>(pivotY));
    painter.rotate(degrees);
    painter.drawPixmap(QRect(-10, -50, 20, 50), QPixmap(NEEDLE_PICTURE));
    painter.restore();
}

void CarWidget::drawValue(QPainter& painter, int pixelSize, const QRect& box, const QString& text) const {
    painter.save();
    QFont font = painter.font();
    font.setPixelSize(pixelSize);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(box, Qt::AlignCenter, text);
    painter.restore();
}
