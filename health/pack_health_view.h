#pragma once

#include "health/pack_health.h"

#include <QWidget>

class HealthTracker;

// The pack's health beside the history's table and chart: a bar per cell of its internal
// resistance with its spread, the weakest cell marked in red and named with the reason, the cells
// without an estimate yet, and the energy counters; "数据不足" until the first estimate. A cell's
// tool tip gives its estimate, its temperature and how it stands against the others. It follows
// the tracker; while hidden it draws nothing.
class PackHealthView : public QWidget {
    Q_OBJECT
public:
    explicit PackHealthView(QWidget* parent = nullptr);

    // The tracker stays owned by the caller and must outlive the view.
    void setTracker(const HealthTracker* tracker);

    // What the view says now, in the current language.
    QString headline() const;
    QString energyText() const;

    QSize sizeHint() const override { return {800, 400}; }

protected:
    bool event(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    packhealth::HealthReport currentReport() const;
    QString missingText() const;
    // The cell at a point (0 for none).
    int cellAt(const QPoint& point) const;
    QRect plotArea() const;
    int cellCount() const;
    QRect slotOf(int cell, int count) const;
    double scaleTop(const packhealth::HealthReport& report) const;
    void drawValueAxis(QPainter& painter, double top) const;
    void drawCells(QPainter& painter, const packhealth::HealthReport& report, double top) const;
    void drawBar(QPainter& painter, const packhealth::CellHealth& cell, const QRect& slot, bool weakest,
                 double top) const;
    QString cellToolTip(const packhealth::CellHealth& cell) const;

    const HealthTracker* tracker = nullptr;
};
