#pragma once

#include "health/pack_reading.h"

#include <array>

namespace packhealth {

struct CellStanding {
    double deviationMv = 0; // mean difference from the pack's mean cell
    int timesHighest = 0;
    int timesLowest = 0;
    int timesLowestUnderLoad = 0;
};

// How each cell stands against the others over the readings that have every cell of the pack:
// its mean deviation from the mean cell, and how often it was the highest, the lowest, and the
// lowest while the pack was discharging at UNDER_LOAD_MA or more. Cells that tie are all counted;
// a reading whose cells are all equal counts for none.
class CellStatistics {
public:
    static constexpr int32_t UNDER_LOAD_MA = 2000;

    void add(const PackReading& reading);

    CellStanding standing(int cell) const;
    int readingsUnderLoad() const { return countedUnderLoad; }

private:
    struct Sums {
        double deviationMv = 0;
        int readings = 0;
        int highest = 0;
        int lowest = 0;
        int lowestUnderLoad = 0;
    };

    std::array<Sums, MAX_CELLS> sums{};
    int countedUnderLoad = 0;
};

} // namespace packhealth
