/*
 * Keeps row times and the values of all quantities in step: a new row adds an empty value
 * everywhere, which setNewest then fills.
 */
#include "history/trend_record.h"

#include <algorithm>

int TrendRecord::firstRowFrom(qint64 msecsSinceEpoch) const {
    return static_cast<int>(std::lower_bound(times.cbegin(), times.cend(), msecsSinceEpoch) - times.cbegin());
}

void TrendRecord::appendRow(qint64 msecsSinceEpoch) {
    times.append(msecsSinceEpoch);
    for (TrendSeries& series : values)
        series.appendEmpty();
}

void TrendRecord::setNewest(TrendQuantity quantity, float value) {
    values[index(quantity)].setLast(value);
}
