#pragma once

#include "health/cell_statistics.h"
#include "health/energy_counter.h"
#include "health/pack_reading.h"
#include "health/resistance_estimator.h"

#include <optional>
#include <vector>

namespace packhealth {

struct CellHealth {
    int cell = 0; // from 1
    std::optional<ResistanceEstimate> resistance;
    CellStanding standing;
};

// Why a cell is ranked the weakest: the highest internal resistance of those estimated (value: its
// resistance, reference: the median of all estimated cells, both mΩ), or, before any resistance is
// known, the cell most often lowest under load (value: how often, reference: readings under load).
enum class WeakestReason { None, HighestResistance, LowestUnderLoad };

struct WeakestCell {
    int cell = 0; // from 1; 0 for none
    WeakestReason reason = WeakestReason::None;
    double value = 0;
    double reference = 0;
};

struct HealthReport {
    std::vector<CellHealth> cells;
    WeakestCell weakest;
    EnergyTotals energy;
    std::optional<double> equivalentCycles;
    WindowTally windows;
    int readings = 0;
    int energyGaps = 0;

    // Whether any cell has a resistance estimate yet.
    bool hasResistance() const;
};

// The health of one pack, fed one read cycle at a time: each cell's internal resistance, the
// energy and charge counters and how the cells stand against each other.
class PackHealth {
public:
    void add(const PackReading& reading);
    // The next reading does not continue the ones before (another recording, another pack).
    void interrupt();

    HealthReport report() const;

private:
    ResistanceEstimator resistance;
    EnergyCounter energy;
    CellStatistics statistics;
    int readings = 0;
    int cellCount = 0;
};

} // namespace packhealth
