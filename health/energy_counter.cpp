/*
 * Integrates current and power over time into charged and discharged amounts. Each reading is
 * joined to the one before by a straight line, unless the interval is too long for the recent pace
 * or time has not moved on; such steps are only counted. The latest reading becomes the new
 * starting point either way.
 */
#include "health/energy_counter.h"

#include <algorithm>
#include <cmath>

namespace packhealth {

namespace {

constexpr double MS_PER_HOUR = 3600000;
constexpr double MILLI = 1000;

// The area under the straight line from y0 to y1 over `hours`, its part above zero added to
// `above` and its part below zero, as a positive amount, to `below`.
void addTrapezoid(double y0, double y1, double hours, double& above, double& below) {
    if ((y0 >= 0) == (y1 >= 0)) {
        const double area = (y0 + y1) / 2 * hours;
        (area >= 0 ? above : below) += std::abs(area);
        return;
    }
    // The share of the interval before the line crosses zero. From 3 to -1 over one hour it is
    // 0.75, so 1.125 goes above and 0.125 below.
    const double beforeZero = y0 / (y0 - y1);
    const double first = y0 * beforeZero * hours / 2;
    const double second = y1 * (1 - beforeZero) * hours / 2;
    above += std::max(first, second);
    below -= std::min(first, second);
}

} // namespace

void EnergyCounter::add(const PackReading& reading) {
    if (reading.designCapacityMah > 0)
        designCapacityMah = reading.designCapacityMah;
    const double amps = reading.currentMa / MILLI;
    // Amps times millivolts gives milliwatts: 2 A at 50000 mV is 100 W.
    const double watts = amps * reading.packMv / MILLI;
    const int64_t intervalMs = reading.timeMs - previousMs;
    if (hasPrevious && intervalMs > 0) {
        // The interval joins the pace before it is judged, so a lasting slower rhythm is accepted
        // once it fills the middle of the recent intervals.
        if (intervalMs <= GAP_INTERVALS * paceIncluding(intervalMs))
            integrate(amps, watts, intervalMs / MS_PER_HOUR);
        else
            ++unbridged;
    } else if (hasPrevious) {
        ++unbridged;
    }
    hasPrevious = true;
    previousMs = reading.timeMs;
    previousA = amps;
    previousW = watts;
}

int64_t EnergyCounter::paceIncluding(int64_t intervalMs) {
    // The array is a ring in which the newest interval overwrites the oldest.
    intervals[intervalCount % PACE_INTERVALS] = intervalMs;
    ++intervalCount;
    const int count = std::min(intervalCount, PACE_INTERVALS);
    // nth_element reorders its input, so it works on a copy and the ring keeps its order. Of four
    // intervals the second shortest is taken.
    std::array<int64_t, PACE_INTERVALS> sorted = intervals;
    auto* lowerMiddle = sorted.begin() + (count - 1) / 2;
    std::nth_element(sorted.begin(), lowerMiddle, sorted.begin() + count);
    return *lowerMiddle;
}

void EnergyCounter::integrate(double amps, double watts, double hours) {
    addTrapezoid(previousA, amps, hours, sums.chargedAh, sums.dischargedAh);
    addTrapezoid(previousW, watts, hours, sums.chargedWh, sums.dischargedWh);
}

std::optional<double> EnergyCounter::equivalentCycles() const {
    if (designCapacityMah == 0)
        return std::nullopt;
    // 150 Ah discharged from a design capacity of 100000 mAh make 1.5 cycles.
    return sums.dischargedAh * MILLI / designCapacityMah;
}

} // namespace packhealth
