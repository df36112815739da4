#pragma once

#include "health/pack_reading.h"

#include <array>
#include <optional>

namespace packhealth {

struct EnergyTotals {
    double chargedWh = 0;
    double dischargedWh = 0;
    double chargedAh = 0;
    double dischargedAh = 0;
};

// Charge and energy in and out of the pack, integrated over the readings' own times by the
// trapezoid rule (an interval whose current changes sign is split where the straight line between
// its ends crosses zero). An interval longer than GAP_INTERVALS times the pace of the readings
// (the lower median of the latest PACE_INTERVALS intervals, this one among them) is not bridged:
// what flowed then is unknown and is left out.
class EnergyCounter {
public:
    static constexpr int GAP_INTERVALS = 3;
    static constexpr int PACE_INTERVALS = 16;

    void add(const PackReading& reading);
    // The next reading does not continue this one: the interval up to it is not bridged.
    void interrupt() { hasPrevious = false; }

    const EnergyTotals& totals() const { return sums; }
    // Discharged charge over the design capacity the board reported last; none before it has.
    std::optional<double> equivalentCycles() const;
    int gaps() const { return unbridged; }

private:
    // Keeps the interval among the latest and returns their pace.
    int64_t paceIncluding(int64_t intervalMs);
    void integrate(double amps, double watts, double hours);

    EnergyTotals sums;
    bool hasPrevious = false;
    int64_t previousMs = 0;
    double previousA = 0;
    double previousW = 0;
    std::array<int64_t, PACE_INTERVALS> intervals{};
    int intervalCount = 0; // ever; the latest PACE_INTERVALS are kept, round
    uint32_t designCapacityMah = 0;
    int unbridged = 0;
};

} // namespace packhealth
