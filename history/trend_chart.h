#pragma once

#include "history/trend_record.h"

#include <QPointF>
#include <QVector>
#include <QWidget>
#include <array>

// The history over time: pack voltage and cell voltages on the left, current and SOC on the
// right, each unit on an axis of its own, and the time along the bottom. While it follows, it
// shows every row and takes in new ones as they come; a drag across the plot or the wheel zooms
// the time axis, a double click goes back to following. Clicking a legend entry hides or shows
// its line. Each line has at most one point per two pixel columns: the rows of a column are drawn
// as their minimum and maximum.
class TrendChart : public QWidget {
    Q_OBJECT
public:
    static constexpr int PIXELS_PER_COLUMN = 2;
    static constexpr int MIN_SPAN_MS = 2000;

    explicit TrendChart(QWidget* parent = nullptr);

    // The record stays owned by the caller and must outlive the chart.
    void setRecord(const TrendRecord* record);

    bool isFollowing() const { return following; }
    void followLive();
    // Shows the rows started from `from` to `to` (milliseconds since the epoch) and stops following.
    void showRange(qint64 from, qint64 to);
    // The times shown, the whole record while following.
    qint64 shownFrom() const;
    qint64 shownTo() const;

    bool isShown(TrendQuantity quantity) const { return shown[static_cast<int>(quantity)]; }
    void setShown(TrendQuantity quantity, bool on);

    // What is drawn for a quantity: (milliseconds since the epoch, value) in time order, for each
    // column its lowest value and, when it differs, its highest at the same time.
    QVector<QPointF> points(TrendQuantity quantity) const;
    // The legend entry of a quantity, in widget coordinates.
    QRect legendEntry(TrendQuantity quantity) const;

    QSize sizeHint() const override { return {800, 400}; }

protected:
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    struct Range {
        double low;
        double high;
    };
    enum Axis { PACK_AXIS, CELL_AXIS, CURRENT_AXIS, SOC_AXIS, AXES };

    void measureAxes();
    QRect plotArea() const;
    int columnCount() const;
    qint64 timeAt(int x) const;
    double xOf(qint64 msecs) const;
    static Axis axisOf(int quantity);
    Range axisRange(Axis axis, const std::array<QVector<QPointF>, TREND_QUANTITIES>& lines) const;
    void drawLegend(QPainter& painter) const;
    void drawTimeAxis(QPainter& painter) const;
    void drawValueAxis(QPainter& painter, Axis axis, const Range& range) const;
    void drawLine(QPainter& painter, int quantity, const QVector<QPointF>& line, const Range& range) const;
    static QString quantityName(int quantity);

    const TrendRecord* record = nullptr;
    bool following = true;
    qint64 from = 0;
    qint64 to = 0;
    std::array<bool, TREND_QUANTITIES> shown;
    int axisLabelsWidth = 0; // of each value axis
    int dragStart = -1;
    int dragNow = -1;
};
