/*
 * Draws the pack's health as a bar chart with text lines around it, and answers tool tips for
 * single cells. The widget keeps no figures of its own: painting, texts and tool tips each fetch a
 * fresh report from the tracker, whose changed() signal asks for a repaint. paintEvent writes the
 * texts first and draws the axis and bars only when some cell has an estimate. plotArea and slotOf
 * hold the geometry shared by drawing and hit testing, so a change there moves both together.
 */
#include "health/pack_health_view.h"

#include "health/health_tracker.h"

#include <QCoreApplication>
#include <QHelpEvent>
#include <QPainter>
#include <QToolTip>
#include <algorithm>
#include <cmath>

namespace {

constexpr int MARGIN = 12;
constexpr int LINE_GAP = 6;
constexpr int TICKS = 4;
constexpr int TICK_LENGTH = 3;
constexpr int CAP_HALF_WIDTH = 4;
constexpr double BAR_SHARE = 0.6; // of a cell's slot
constexpr double HEADROOM = 1.05;
// Keeps scaleTop from taking the logarithm of zero when no bar rises above it.
constexpr double MIN_SCALE_MOHM = 0.01;
const QColor BAR_COLOUR(0x1f, 0x77, 0xb4);
const QColor WEAKEST_COLOUR(0xd6, 0x27, 0x28);

// Looks the text up in the context "UIDemo01"; tr() would search under this class's name, so
// translations of these texts must be filed under that context.
QString windowTr(const char* text) {
    return QCoreApplication::translate("UIDemo01", text);
}

QString milliohms(double value) {
    return QString::number(value, 'f', 3);
}

} // namespace

PackHealthView::PackHealthView(QWidget* parent) : QWidget(parent) {
    setMinimumSize(400, 240);
}

void PackHealthView::setTracker(const HealthTracker* health) {
    tracker = health;
    // A hidden widget ignores update(), so a cycle costs the view nothing while it is not shown.
    connect(tracker, &HealthTracker::changed, this, QOverload<>::of(&QWidget::update));
    update();
}

// Before setTracker an empty report stands in, so the callers need no null check. Each call builds
// the report anew; code that needs several figures from the same state should fetch it once and
// keep it.
packhealth::HealthReport PackHealthView::currentReport() const {
    return tracker ? tracker->report() : packhealth::HealthReport();
}

QString PackHealthView::headline() const {
    const packhealth::WeakestCell weakest = currentReport().weakest;
    switch (weakest.reason) {
    case packhealth::WeakestReason::HighestResistance:
        return windowTr("最弱电芯 %1：内阻最高，%2 mΩ（全组中位数 %3 mΩ）")
            .arg(weakest.cell)
            .arg(milliohms(weakest.value), milliohms(weakest.reference));
    case packhealth::WeakestReason::LowestUnderLoad:
        return windowTr("最弱电芯 %1：负载下最常为最低（%2 / %3 次）")
            .arg(weakest.cell)
            .arg(weakest.value)
            .arg(weakest.reference);
    case packhealth::WeakestReason::None:
        break;
    }
    return windowTr("数据不足");
}

// Empty when every cell has an estimate, and also when there are no cells yet.
QString PackHealthView::missingText() const {
    QStringList cells;
    for (const packhealth::CellHealth& cell : currentReport().cells) {
        if (!cell.resistance)
            cells << QString::number(cell.cell);
    }
    return cells.isEmpty() ? QString()
                           : windowTr("电流波动不足：电芯 %1").arg(cells.join(QStringLiteral(", ")));
}

QString PackHealthView::energyText() const {
    const packhealth::HealthReport report = currentReport();
    const packhealth::EnergyTotals& e = report.energy;
    const QString cycles =
        report.equivalentCycles ? QString::number(*report.equivalentCycles, 'f', 3) : QStringLiteral("—");
    return windowTr("充电 %1 Wh / %2 Ah").arg(e.chargedWh, 0, 'f', 1).arg(e.chargedAh, 0, 'f', 3) +
           QStringLiteral("    ") +
           windowTr("放电 %1 Wh / %2 Ah").arg(e.dischargedWh, 0, 'f', 1).arg(e.dischargedAh, 0, 'f', 3) +
           QStringLiteral("    ") + windowTr("等效循环 %1").arg(cycles);
}

int PackHealthView::cellCount() const {
    return static_cast<int>(currentReport().cells.size());
}

// Leaves room on the left for the axis labels, measured on a sample number, above for two lines of
// text, and below for the cell numbers and the energy line. It follows the font, so it is computed
// at each use.
QRect PackHealthView::plotArea() const {
    const int line = fontMetrics().height();
    const int axisWidth = fontMetrics().horizontalAdvance(QStringLiteral("00.000")) + LINE_GAP;
    return rect().adjusted(MARGIN + axisWidth, MARGIN + 2 * (line + LINE_GAP), -MARGIN,
                           -(MARGIN + 2 * (line + LINE_GAP)));
}

QRect PackHealthView::slotOf(int cell, int count) const {
    const QRect plot = plotArea();
    // Avoids a division by zero when there are no cells.
    count = std::max(1, count);
    // Both edges are scaled from the full width, so rounding leaves no gaps and does not add up:
    // 100 pixels for 3 cells give slots of 33, 33 and 34. The right edge is one less than the next
    // slot's left, as QRect includes its corner points.
    const int left = plot.left() + (cell - 1) * plot.width() / count;
    const int right = plot.left() + cell * plot.width() / count;
    return QRect(QPoint(left, plot.top()), QPoint(right - 1, plot.bottom()));
}

// Tests the whole slot, not just the bar, so a cell with a short bar or none can still be pointed
// at.
int PackHealthView::cellAt(const QPoint& point) const {
    const int count = cellCount();
    for (int cell = 1; cell <= count; ++cell) {
        if (slotOf(cell, count).contains(point))
            return cell;
    }
    return 0;
}

// The top of the scale: TICKS steps of 1, 2 or 5 times a power of ten, above every bar and its spread.
double PackHealthView::scaleTop(const packhealth::HealthReport& report) const {
    double highest = 0;
    for (const packhealth::CellHealth& cell : report.cells) {
        if (cell.resistance)
            highest = std::max(highest, cell.resistance->milliohms + cell.resistance->spreadMilliohms);
    }
    // The least step that fits, before rounding up to a round one: a highest value of 5 gives 5.25
    // / 4 = 1.3125, its power of ten is 1, and the factor 2 is the first to reach it, so the top
    // is 8.
    const double rough = std::max(highest * HEADROOM, MIN_SCALE_MOHM) / TICKS;
    const double power = std::pow(10.0, std::floor(std::log10(rough)));
    for (const double factor : {1.0, 2.0, 5.0}) {
        if (factor * power >= rough)
            return factor * power * TICKS;
    }
    // Steps above 5 go to the next power of ten: a highest value of 3.2 gives 0.84 with power 0.1,
    // so the step is 1 and the top 4.
    return 10 * power * TICKS;
}

void PackHealthView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    const packhealth::HealthReport report = currentReport();
    const int line = fontMetrics().height();
    const QRect text = rect().adjusted(MARGIN, MARGIN, -MARGIN, -MARGIN);
    const bool named = report.weakest.reason != packhealth::WeakestReason::None;
    painter.setPen(named ? WEAKEST_COLOUR : palette().text().color());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignTop, headline());
    painter.setPen(palette().text().color());
    painter.drawText(text.adjusted(0, line + LINE_GAP, 0, 0), Qt::AlignLeft | Qt::AlignTop, missingText());
    painter.drawText(text, Qt::AlignLeft | Qt::AlignBottom, energyText());
    const QRect plot = plotArea();
    painter.setPen(palette().mid().color());
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    // Without an estimate there is nothing to scale, so the frame stays, with a message if cells
    // are known, and the axis and bars are left out.
    if (!report.hasResistance()) {
        painter.setPen(palette().text().color());
        painter.drawText(plot, Qt::AlignCenter, report.cells.empty() ? QString() : windowTr("电流波动不足"));
        return;
    }
    const double top = scaleTop(report);
    drawValueAxis(painter, top);
    drawCells(painter, report, top);
}

void PackHealthView::drawValueAxis(QPainter& painter, double top) const {
    const QRect plot = plotArea();
    painter.setPen(palette().text().color());
    for (int tick = 0; tick <= TICKS; ++tick) {
        // Multiplies before dividing, so the rounding does not add up from tick to tick: a height
        // of 202 puts them 0, 50, 101, 151 and 202 pixels above the bottom.
        const int y = plot.bottom() - tick * plot.height() / TICKS;
        painter.drawLine(plot.left() - TICK_LENGTH, y, plot.left(), y);
        const QRect label(0, y - fontMetrics().height() / 2, plot.left() - LINE_GAP, fontMetrics().height());
        painter.drawText(label, Qt::AlignRight | Qt::AlignVCenter,
                         QString::number(top * tick / TICKS, 'g', 3));
    }
    painter.drawText(
        QRect(plot.left(), plot.top() - fontMetrics().height() - 2, plot.width(), fontMetrics().height()),
        Qt::AlignLeft, windowTr("内阻 (mΩ)"));
}

void PackHealthView::drawCells(QPainter& painter, const packhealth::HealthReport& report, double top) const {
    const QRect plot = plotArea();
    const int count = static_cast<int>(report.cells.size());
    // Every cell is numbered when the numbers fit, else every second, fourth or eighth.
    const int labelWidth = fontMetrics().horizontalAdvance(QStringLiteral("32")) + LINE_GAP;
    int every = 1;
    // With slots of 12 pixels and labels of 30 it goes from 1 to 2 (24, too narrow) to 4 (48), so
    // cells 1, 5, 9 and so on are numbered. It stops at 8 even if the labels still do not fit.
    while (every < 8 && slotOf(1, count).width() * every < labelWidth)
        every *= 2;
    for (const packhealth::CellHealth& cell : report.cells) {
        const QRect slot = slotOf(cell.cell, count);
        drawBar(painter, cell, slot, cell.cell == report.weakest.cell, top);
        // The weakest cell gets its number even when its turn is skipped, since the headline
        // refers to it.
        if ((cell.cell - 1) % every != 0 && cell.cell != report.weakest.cell)
            continue;
        painter.setPen(cell.cell == report.weakest.cell ? WEAKEST_COLOUR : palette().text().color());
        painter.drawText(QRect(slot.left(), plot.bottom() + 2, slot.width(), fontMetrics().height()),
                         Qt::AlignHCenter | Qt::AlignTop, QString::number(cell.cell));
    }
}

void PackHealthView::drawBar(QPainter& painter, const packhealth::CellHealth& cell, const QRect& slot,
                             bool weakest, double top) const {
    // A dash instead of a bar keeps a cell without an estimate apart from one whose resistance is
    // near zero.
    if (!cell.resistance) {
        painter.setPen(palette().mid().color());
        painter.drawText(slot, Qt::AlignHCenter | Qt::AlignBottom, QStringLiteral("—"));
        return;
    }
    // Zero lies on the slot's bottom and grows upwards: with a top of 8 and a slot 200 pixels
    // high, 2 mΩ lies 50 pixels above it. The top must be the one drawValueAxis got, or bars and
    // labels disagree.
    const auto yOf = [&slot, top](double value) {
        return slot.bottom() - static_cast<int>(std::lround(value / top * slot.height()));
    };
    // At least 2 pixels, so bars stay visible in very narrow slots.
    const int width = std::max(2, static_cast<int>(slot.width() * BAR_SHARE));
    const int left = slot.center().x() - width / 2;
    const double value = cell.resistance->milliohms;
    const QColor colour = weakest ? WEAKEST_COLOUR : BAR_COLOUR;
    // An estimate below zero is drawn as zero, so the bar does not run down into the cell numbers.
    painter.fillRect(QRect(QPoint(left, yOf(std::max(0.0, value))), QPoint(left + width - 1, slot.bottom())),
                     colour);
    const int x = slot.center().x();
    // Needs no upper limit, because scaleTop counts the spread in; the lower end is cut off at
    // zero like the bar.
    const int high = yOf(value + cell.resistance->spreadMilliohms);
    const int low = yOf(std::max(0.0, value - cell.resistance->spreadMilliohms));
    painter.setPen(palette().text().color());
    painter.drawLine(x, high, x, low);
    painter.drawLine(x - CAP_HALF_WIDTH, high, x + CAP_HALF_WIDTH, high);
    painter.drawLine(x - CAP_HALF_WIDTH, low, x + CAP_HALF_WIDTH, low);
}

QString PackHealthView::cellToolTip(const packhealth::CellHealth& cell) const {
    // The temperature is added only if the estimate has one, as an estimate can exist without it.
    const QString resistance =
        cell.resistance
            ? windowTr("%1 ± %2 mΩ，%3 个窗口")
                      .arg(milliohms(cell.resistance->milliohms), milliohms(cell.resistance->spreadMilliohms))
                      .arg(cell.resistance->windows) +
                  (cell.resistance->temperatureC
                       ? QStringLiteral(", %1℃").arg(*cell.resistance->temperatureC, 0, 'f', 1)
                       : QString())
            : windowTr("电流波动不足");
    return windowTr("电芯 %1：%2\n与平均偏差 %3 mV，最高 %4 次，最低 %5 次")
        .arg(cell.cell)
        .arg(resistance)
        .arg(cell.standing.deviationMv, 0, 'f', 1)
        .arg(cell.standing.timesHighest)
        .arg(cell.standing.timesLowest);
}

bool PackHealthView::event(QEvent* event) {
    if (event->type() != QEvent::ToolTip)
        return QWidget::event(event);
    auto* help = static_cast<QHelpEvent*>(event);
    const int cell = cellAt(help->pos());
    // On no cell, a tip left from another one is taken down; returning true ends the handling
    // here.
    if (cell == 0) {
        QToolTip::hideText();
        event->ignore();
        return true;
    }
    // cellAt worked on an earlier report than this one, but the tracker's cell count never
    // shrinks, so the index still fits. Cells are numbered from 1, the vector from 0.
    QToolTip::showText(help->globalPos(), cellToolTip(currentReport().cells[static_cast<size_t>(cell - 1)]),
                       this);
    return true;
}

// The texts are translated anew at each paint, so a repaint is enough to change the language.
void PackHealthView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        update();
}
