/*
 * Keeps running sums for each cell, not the readings: add() compares the cells within one reading,
 * and standing() turns the sums into a mean and counts when asked.
 */
#include "health/cell_statistics.h"

#include <algorithm>

namespace packhealth {

void CellStatistics::add(const PackReading& reading) {
    const int n = reading.cellCount;
    // A cell at 0 mV counts as missing and drops the whole reading, as it would drag the mean down
    // and pass for the lowest.
    if (n == 0 ||
        !std::all_of(reading.cellMv.begin(), reading.cellMv.begin() + n, [](uint16_t mv) { return mv != 0; }))
        return;
    // Discharge current is negative: -2000 mA is under load, -1999 mA is not.
    const bool underLoad = reading.currentMa <= -UNDER_LOAD_MA;
    countedUnderLoad += underLoad ? 1 : 0;
    const auto first = reading.cellMv.begin();
    const uint16_t highest = *std::max_element(first, first + n);
    const uint16_t lowest = *std::min_element(first, first + n);
    double total = 0;
    for (int cell = 0; cell < n; ++cell)
        total += reading.cellMv[cell];
    const double mean = total / n;
    for (int cell = 0; cell < n; ++cell) {
        Sums& s = sums[cell];
        const uint16_t mv = reading.cellMv[cell];
        // Cells of 3300, 3310 and 3320 mV add -10, 0 and +10. This comes before the test for equal
        // cells, so such readings still count in the mean.
        s.deviationMv += mv - mean;
        ++s.readings;
        if (highest == lowest)
            continue;
        s.highest += mv == highest ? 1 : 0;
        s.lowest += mv == lowest ? 1 : 0;
        s.lowestUnderLoad += (underLoad && mv == lowest) ? 1 : 0;
    }
}

CellStanding CellStatistics::standing(int cell) const {
    const Sums& s = sums[cell];
    CellStanding standing;
    standing.deviationMv = s.readings > 0 ? s.deviationMv / s.readings : 0;
    standing.timesHighest = s.highest;
    standing.timesLowest = s.lowest;
    standing.timesLowestUnderLoad = s.lowestUnderLoad;
    return standing;
}

} // namespace packhealth
