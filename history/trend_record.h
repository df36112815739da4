#pragma once

#include "history/trend_series.h"

#include <QVector>
#include <array>

// The quantities the history page draws over time.
enum class TrendQuantity { PackVoltage, Current, Soc, HighestCell, LowestCell };
constexpr int TREND_QUANTITIES = 5;

// The values of the trend chart beside the history rows, as the decoded replies gave them: pack
// voltage in V, current in A, SOC in %, highest and lowest cell voltage in V, and the start time
// of every row. About 30 bytes per row.
class TrendRecord {
public:
    int size() const { return times.size(); }
    qint64 msecsSinceEpoch(int row) const { return times.at(row); }
    const TrendSeries& series(TrendQuantity quantity) const { return values[index(quantity)]; }

    // The first row at or after the time (size() when none); rows are in time order.
    int firstRowFrom(qint64 msecsSinceEpoch) const;

    void appendRow(qint64 msecsSinceEpoch);
    void setNewest(TrendQuantity quantity, float value);

private:
    static int index(TrendQuantity quantity) { return static_cast<int>(quantity); }

    QVector<qint64> times;
    std::array<TrendSeries, TREND_QUANTITIES> values;
};
