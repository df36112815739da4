/*
 * Paints five trend quantities over one time axis, with four value axes beside the plot, and lets
 * the mouse choose the time span. While following, the span is worked out from the record's first
 * and last rows; dragging and the wheel go through showRange, which fixes it until followLive.
 * Painting collects the points of the shown lines first, because the axis ranges are derived from
 * them, and then draws axes and lines with those ranges. Times are milliseconds since the epoch,
 * and timeAt and xOf convert between them and pixels using the current span and plot area.
 */
#include "history/trend_chart.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>
#include <algorithm>
#include <cmath>

namespace {

constexpr int LEGEND_HEIGHT = 26;
constexpr int TIME_AXIS_HEIGHT = 22;
constexpr int TICK_LENGTH = 3;
constexpr int LABEL_GAP = 7;
constexpr int TICKS = 5;
constexpr int LEGEND_BOX = 12;
constexpr int LEGEND_GAP = 18;
constexpr int MIN_DRAG_PIXELS = 4;
constexpr double WHEEL_ZOOM_IN = 0.8;

// Indexed by the number of the TrendQuantity; drawValueAxis picks its axis colours from here by
// the same numbers.
const QColor LINE_COLOURS[TREND_QUANTITIES] = {QColor(0x1f, 0x77, 0xb4), QColor(0xd6, 0x27, 0x28),
                                               QColor(0x2c, 0xa0, 0x2c), QColor(0x94, 0x67, 0xbd),
                                               QColor(0x8c, 0x56, 0x4b)};

QString windowTr(const char* text) {
    return QCoreApplication::translate("UIDemo01", text);
}

// The ticks lie a quarter of the span apart, so a small span needs more decimals to keep their
// labels distinct: 0.4 gets three, 5 gets two, 10 or more gets one.
int decimalsFor(double span) {
    return span < 1 ? 3 : span < 10 ? 2 : 1;
}

} // namespace

TrendChart::TrendChart(QWidget* parent) : QWidget(parent) {
    shown.fill(true);
    measureAxes();
    setMinimumSize(500, LEGEND_HEIGHT + TIME_AXIS_HEIGHT + 100);
}

void TrendChart::setRecord(const TrendRecord* trend) {
    record = trend;
    update();
}

void TrendChart::followLive() {
    following = true;
    update();
}

void TrendChart::showRange(qint64 start, qint64 end) {
    // A span that is too short is widened about its middle. This also catches an end at or before
    // the start, so a fixed span is at least MIN_SPAN_MS long.
    if (end - start < MIN_SPAN_MS) {
        const qint64 middle = start + (end - start) / 2;
        start = middle - MIN_SPAN_MS / 2;
        end = start + MIN_SPAN_MS;
    }
    from = start;
    to = end;
    following = false;
    update();
}

qint64 TrendChart::shownFrom() const {
    if (!following)
        return from;
    return record && record->size() > 0 ? record->msecsSinceEpoch(0) : 0;
}

qint64 TrendChart::shownTo() const {
    if (!following)
        return to;
    if (!record || record->size() == 0)
        return 0;
    // With a single row the first and last times are equal; the minimum span keeps the time axis
    // from shrinking to nothing.
    return std::max(record->msecsSinceEpoch(record->size() - 1), shownFrom() + MIN_SPAN_MS);
}

void TrendChart::setShown(TrendQuantity quantity, bool on) {
    shown[static_cast<int>(quantity)] = on;
    update();
}

// Reserves room for a label as wide as the sample text. plotArea depends on this width, so it is
// measured in the constructor and again when the font changes.
void TrendChart::measureAxes() {
    axisLabelsWidth = fontMetrics().horizontalAdvance(QStringLiteral("-8888.888")) + LABEL_GAP;
}

QRect TrendChart::plotArea() const {
    // Two value axes stand on each side, hence twice the label width left and right.
    return rect().adjusted(2 * axisLabelsWidth, LEGEND_HEIGHT, -2 * axisLabelsWidth, -TIME_AXIS_HEIGHT);
}

int TrendChart::columnCount() const {
    return std::max(1, plotArea().width() / PIXELS_PER_COLUMN);
}

qint64 TrendChart::timeAt(int x) const {
    const QRect plot = plotArea();
    // With the plot starting at x 200 and 400 wide, x 300 gives a share of 0.25, a quarter into
    // the span. The lower bound of 1 avoids a division by zero when the margins leave no plot.
    const double share = double(x - plot.left()) / std::max(1, plot.width());
    return shownFrom() + qint64(std::llround(share * double(shownTo() - shownFrom())));
}

double TrendChart::xOf(qint64 msecs) const {
    const QRect plot = plotArea();
    // An empty record has a span of 0, which must not become the divisor.
    const double span = std::max<double>(1, shownTo() - shownFrom());
    return plot.left() + double(msecs - shownFrom()) / span * plot.width();
}

// Reduces the rows in view to at most two points per column of the plot, the low value first and
// then the high one at the same time. drawLine recognises a pair by that equal time.
QVector<QPointF> TrendChart::points(TrendQuantity quantity) const {
    QVector<QPointF> line;
    if (!record || record->size() == 0)
        return line;
    int first = 0;
    int last = record->size();
    if (!following) {
        // One row beyond each edge, so that the line runs on to the edges of the plot.
        first = std::max(0, record->firstRowFrom(from) - 1);
        // The end is exclusive. With one row per second from 0 and a span of 3000 to 5000 ms,
        // first is 2 and last is 7, so rows 2 to 6 are taken.
        last = std::min(record->size(), record->firstRowFrom(to + 1) + 1);
    }
    const QVector<TrendColumn> columns = record->series(quantity).columns(first, last, columnCount());
    line.reserve(2 * columns.size());
    for (const TrendColumn& column : columns) {
        const double time = double(record->msecsSinceEpoch(column.firstRow));
        line.append({time, column.low});
        if (column.high != column.low)
            line.append({time, column.high});
    }
    return line;
}

TrendChart::Axis TrendChart::axisOf(int quantity) {
    switch (static_cast<TrendQuantity>(quantity)) {
    case TrendQuantity::PackVoltage:
        return PACK_AXIS;
    case TrendQuantity::Current:
        return CURRENT_AXIS;
    case TrendQuantity::Soc:
        return SOC_AXIS;
    case TrendQuantity::HighestCell:
    case TrendQuantity::LowestCell:
        break;
    }
    // Both cell voltages share one axis, so their lines can be compared directly.
    return CELL_AXIS;
}

// Fits the axis to the shown lines that use it, except SOC, which keeps 0 to 100. The result has
// high above low, which drawLine needs because it divides by the difference.
TrendChart::Range TrendChart::axisRange(Axis axis,
                                        const std::array<QVector<QPointF>, TREND_QUANTITIES>& lines) const {
    if (axis == SOC_AXIS)
        return {0, 100};
    double low = INFINITY;
    double high = -INFINITY;
    for (int q = 0; q < TREND_QUANTITIES; ++q) {
        if (axisOf(q) != axis || !shown[q])
            continue;
        for (const QPointF& point : lines[q]) {
            low = std::min(low, point.y());
            high = std::max(high, point.y());
        }
    }
    // Still in the starting state: no shown line of this axis has a point.
    if (low > high)
        return {0, 1};
    // Values from 3.2 to 3.4 get a margin of 0.01 and an axis from 3.19 to 3.41. A flat line at 50
    // gets 2.5 on each side, and one at 0 gets 0.5.
    const double margin = high > low ? (high - low) * 0.05 : std::max(0.5, std::abs(high) * 0.05);
    return {low - margin, high + margin};
}

QString TrendChart::quantityName(int quantity) {
    switch (static_cast<TrendQuantity>(quantity)) {
    case TrendQuantity::PackVoltage:
        return windowTr("总电压");
    case TrendQuantity::Current:
        return windowTr("电流");
    case TrendQuantity::Soc:
        return QStringLiteral("SOC");
    case TrendQuantity::HighestCell:
        return windowTr("最高单体电压");
    case TrendQuantity::LowestCell:
        break;
    }
    return windowTr("最低单体电压");
}

// Adds up the widths of the entries before this one, so it depends on the font and the language.
// Drawing and mouse clicks both use it, which keeps the clickable area on the drawn entry.
QRect TrendChart::legendEntry(TrendQuantity quantity) const {
    const QFontMetrics metrics = fontMetrics();
    int x = plotArea().left();
    for (int q = 0; q < TREND_QUANTITIES; ++q) {
        const int width = LEGEND_BOX + 4 + metrics.horizontalAdvance(quantityName(q));
        const QRect entry(x, (LEGEND_HEIGHT - metrics.height()) / 2, width, metrics.height());
        if (q == static_cast<int>(quantity))
            return entry;
        x += width + LEGEND_GAP;
    }
    return {};
}

void TrendChart::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange)
        measureAxes();
    // Names are looked up while painting, so a repaint is enough to show the new language.
    if (event->type() == QEvent::LanguageChange || event->type() == QEvent::FontChange)
        update();
}

void TrendChart::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().base());
    drawLegend(painter);
    const QRect plot = plotArea();
    painter.setPen(palette().mid().color());
    painter.drawRect(plot.adjusted(0, 0, -1, -1));
    if (!record || record->size() == 0) {
        painter.setPen(palette().text().color());
        painter.drawText(plot, Qt::AlignCenter, windowTr("暂无数据"));
        return;
    }
    // The line of a hidden quantity stays empty, and drawLine skips it.
    std::array<QVector<QPointF>, TREND_QUANTITIES> lines;
    for (int q = 0; q < TREND_QUANTITIES; ++q) {
        if (shown[q])
            lines[q] = points(static_cast<TrendQuantity>(q));
    }
    std::array<Range, AXES> ranges{};
    for (int axis = 0; axis < AXES; ++axis) {
        ranges[axis] = axisRange(static_cast<Axis>(axis), lines);
        drawValueAxis(painter, static_cast<Axis>(axis), ranges[axis]);
    }
    drawTimeAxis(painter);
    painter.save();
    // The lines include a row beyond each edge of a fixed span; clipping keeps those parts off the
    // axes.
    painter.setClipRect(plot);
    for (int q = 0; q < TREND_QUANTITIES; ++q)
        drawLine(painter, q, lines[q], ranges[axisOf(q)]);
    painter.restore();
    if (dragStart >= 0 && dragNow >= 0) {
        const QRect band(QPoint(std::min(dragStart, dragNow), plot.top()),
                         QPoint(std::max(dragStart, dragNow), plot.bottom()));
        painter.fillRect(band, QColor(0x30, 0x80, 0xd0, 0x40));
    }
}

void TrendChart::drawLegend(QPainter& painter) const {
    for (int q = 0; q < TREND_QUANTITIES; ++q) {
        const QRect entry = legendEntry(static_cast<TrendQuantity>(q));
        const QColor colour = shown[q] ? LINE_COLOURS[q] : palette().mid().color();
        const QRect box(entry.left(), entry.center().y() - LEGEND_BOX / 2, LEGEND_BOX, LEGEND_BOX);
        painter.fillRect(box, colour);
        painter.setPen(shown[q] ? palette().text().color() : palette().mid().color());
        painter.drawText(entry.adjusted(LEGEND_BOX + 4, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft,
                         quantityName(q));
    }
}

void TrendChart::drawTimeAxis(QPainter& painter) const {
    const QRect plot = plotArea();
    const qint64 span = shownTo() - shownFrom();
    // Beyond 24 hours a time of day alone would be ambiguous, so the date is added and the seconds
    // are dropped.
    const QString format =
        span > 24LL * 3600 * 1000 ? QStringLiteral("MM-dd hh:mm") : QStringLiteral("hh:mm:ss");
    painter.setPen(palette().text().color());
    for (int tick = 0; tick < TICKS; ++tick) {
        const qint64 time = shownFrom() + span * tick / (TICKS - 1);
        const int x = int(std::lround(xOf(time)));
        painter.drawLine(x, plot.bottom(), x, plot.bottom() + 3);
        const QString text = QDateTime::fromMSecsSinceEpoch(time).toString(format);
        const int width = painter.fontMetrics().horizontalAdvance(text);
        // The first and last labels may reach one axis width past the plot, but no farther.
        const int left =
            std::clamp(x - width / 2, plot.left() - axisLabelsWidth, plot.right() + axisLabelsWidth - width);
        painter.drawText(QRect(left, plot.bottom() + 4, width, TIME_AXIS_HEIGHT - 4), Qt::AlignCenter, text);
    }
}

void TrendChart::drawValueAxis(QPainter& painter, Axis axis, const Range& range) const {
    // Both tables are indexed by Axis and must keep the order of that enum; the second holds
    // indexes into LINE_COLOURS.
    static const char* const UNITS[AXES] = {"V", "V", "A", "%"};
    static const int COLOUR_OF_AXIS[AXES] = {0, 3, 1, 2};
    const QRect plot = plotArea();
    const bool left = axis == PACK_AXIS || axis == CELL_AXIS;
    // With labels 60 wide the plot starts at x 120: the pack axis stands at 60 and the cell axis
    // at 120. On the right the current axis touches the plot and the SOC axis lies one label width
    // farther out.
    const int edge = axis == PACK_AXIS      ? plot.left() - axisLabelsWidth
                     : axis == CELL_AXIS    ? plot.left()
                     : axis == CURRENT_AXIS ? plot.right() + 1
                                            : plot.right() + 1 + axisLabelsWidth;
    const int labelWidth = axisLabelsWidth - LABEL_GAP;
    const int textLeft = left ? edge - axisLabelsWidth : edge + LABEL_GAP;
    painter.setPen(LINE_COLOURS[COLOUR_OF_AXIS[axis]]);
    const Qt::Alignment align = (left ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter;
    painter.drawText(QRect(textLeft, 0, labelWidth, LEGEND_HEIGHT), align, QLatin1String(UNITS[axis]));
    const int decimals = decimalsFor(range.high - range.low);
    const int height = painter.fontMetrics().height();
    for (int tick = 0; tick < TICKS; ++tick) {
        const double value = range.low + (range.high - range.low) * tick / (TICKS - 1);
        // The last pixel row is height - 1 above the first, so tick 0 falls on the bottom row of
        // the plot and the last tick on the top row. drawLine scales by the same height - 1, which
        // keeps lines and ticks aligned.
        const int y = plot.bottom() - int(std::lround(double(plot.height() - 1) * tick / (TICKS - 1)));
        painter.drawLine(left ? edge - TICK_LENGTH : edge, y, left ? edge : edge + TICK_LENGTH, y);
        painter.drawText(QRect(textLeft, y - height / 2, labelWidth, height), align,
                         QString::number(value, 'f', decimals));
    }
}

// The lowest and the highest values of the columns are drawn as two lines, which meet where a
// column has a single value: a spike still shows in one of them, and scattered values do not
// fill whole columns with pixels to paint.
void TrendChart::drawLine(QPainter& painter, int quantity, const QVector<QPointF>& line,
                          const Range& range) const {
    if (line.isEmpty())
        return;
    const QRect plot = plotArea();
    const double scale = double(plot.height() - 1) / (range.high - range.low);
    const auto pixel = [&](const QPointF& point) {
        return QPointF(xOf(qint64(point.x())), plot.bottom() - (point.y() - range.low) * scale).toPoint();
    };
    QPolygon lows;
    QPolygon highs;
    bool spread = false;
    for (int i = 0; i < line.size(); ++i) {
        const QPoint low = pixel(line[i]);
        QPoint high = low;
        // Two neighbouring points with the same time are the low and high of one column; the
        // increment consumes the second, so lows and highs stay equally long.
        if (i + 1 < line.size() && line[i + 1].x() == line[i].x()) {
            high = pixel(line[++i]);
            spread = true;
        }
        lows.append(low);
        highs.append(high);
    }
    painter.setPen(QPen(LINE_COLOURS[quantity], 1));
    // A polyline needs two points to show anything, so a single one is drawn as a small circle.
    if (lows.size() == 1) {
        painter.drawEllipse(lows.first(), 2, 2);
        return;
    }
    painter.drawPolyline(lows);
    // Without a spread both lines are identical, and one is enough.
    if (spread)
        painter.drawPolyline(highs);
}

void TrendChart::mousePressEvent(QMouseEvent* event) {
    // The legend is tried before the button is checked, so a press of any button on an entry
    // toggles its line, and returning here keeps it from starting a drag.
    for (int q = 0; q < TREND_QUANTITIES; ++q) {
        const auto quantity = static_cast<TrendQuantity>(q);
        if (legendEntry(quantity).contains(event->pos())) {
            setShown(quantity, !isShown(quantity));
            return;
        }
    }
    if (event->button() == Qt::LeftButton && plotArea().contains(event->pos()))
        dragStart = dragNow = event->pos().x();
}

void TrendChart::mouseMoveEvent(QMouseEvent* event) {
    if (dragStart < 0)
        return;
    // The pointer may leave the plot during a drag; the marked band stops at its edge.
    dragNow = std::clamp(event->pos().x(), plotArea().left(), plotArea().right());
    update();
}

void TrendChart::mouseReleaseEvent(QMouseEvent* event) {
    if (dragStart < 0)
        return;
    // Ends the drag first, whether or not it leads to a zoom.
    const int start = std::exchange(dragStart, -1);
    const int end = std::clamp(event->pos().x(), plotArea().left(), plotArea().right());
    dragNow = -1;
    // A movement below MIN_DRAG_PIXELS counts as a plain click and leaves the span alone.
    if (std::abs(end - start) >= MIN_DRAG_PIXELS && record && record->size() > 0)
        showRange(timeAt(std::min(start, end)), timeAt(std::max(start, end)));
    // Needed without a zoom too, to remove the band.
    update();
}

// Does not pass the event on to mousePressEvent, so the second press starts no drag and the
// release after it is ignored.
void TrendChart::mouseDoubleClickEvent(QMouseEvent*) {
    followLive();
}

void TrendChart::wheelEvent(QWheelEvent* event) {
    if (!record || record->size() == 0 || event->angleDelta().y() == 0)
        return;
    // One step in keeps 0.8 of the span and one step out makes it 1.25 times as long, so the two
    // cancel out apart from rounding and the minimum span.
    const double factor = event->angleDelta().y() > 0 ? WHEEL_ZOOM_IN : 1 / WHEEL_ZOOM_IN;
    const qint64 anchor = timeAt(int(event->position().x()));
    // Both sides shrink or grow by the same factor, so the time under the pointer stays there. For
    // a span of 0 to 100 s with the pointer at 25 s, zooming in gives 5 to 85 s, and 25 s is still
    // a quarter of the way across.
    const qint64 start = anchor - qint64((anchor - shownFrom()) * factor);
    const qint64 end = anchor + qint64((shownTo() - anchor) * factor);
    showRange(start, end);
    event->accept();
}
