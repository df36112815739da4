/*
 * Passes each reading on to the resistance, energy and statistics accumulators and puts their
 * results together when a report is asked for. report() changes none of them, so it can be called
 * at any time and as often as needed. The weakest cell is chosen by resistance as soon as one cell
 * has an estimate, and by the counts under load until then.
 */
#include "health/pack_health.h"

#include <algorithm>

namespace packhealth {

namespace {

// Needs at least one cell with an estimate, which report() ensures through hasResistance();
// without one there would be no element to return.
double medianResistance(const std::vector<CellHealth>& cells) {
    std::vector<double> values;
    for (const CellHealth& cell : cells) {
        if (cell.resistance)
            values.push_back(cell.resistance->milliohms);
    }
    const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
    std::nth_element(values.begin(), middle, values.end());
    if (values.size() % 2 == 1)
        return *middle;
    // nth_element leaves nothing greater before the middle, so the largest there is the lower
    // middle value: 3, 1, 4, 2 gives 3 and 2, hence 2.5.
    return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

WeakestCell byResistance(const std::vector<CellHealth>& cells) {
    const auto highest =
        std::max_element(cells.begin(), cells.end(), [](const CellHealth& a, const CellHealth& b) {
            return a.resistance.value_or(ResistanceEstimate{}).milliohms <
                   b.resistance.value_or(ResistanceEstimate{}).milliohms;
        });
    return {highest->cell, WeakestReason::HighestResistance, highest->resistance->milliohms,
            medianResistance(cells)};
}

WeakestCell byLowestUnderLoad(const std::vector<CellHealth>& cells, int readingsUnderLoad) {
    // max_element keeps the first of equals, so on a tie the lower cell number is named.
    const auto lowest =
        std::max_element(cells.begin(), cells.end(), [](const CellHealth& a, const CellHealth& b) {
            return a.standing.timesLowestUnderLoad < b.standing.timesLowestUnderLoad;
        });
    if (lowest == cells.end() || lowest->standing.timesLowestUnderLoad == 0)
        return {};
    return {lowest->cell, WeakestReason::LowestUnderLoad, double(lowest->standing.timesLowestUnderLoad),
            double(readingsUnderLoad)};
}

} // namespace

bool HealthReport::hasResistance() const {
    return std::any_of(cells.begin(), cells.end(),
                       [](const CellHealth& cell) { return cell.resistance.has_value(); });
}

void PackHealth::add(const PackReading& reading) {
    ++readings;
    // Only grows, so a cycle that read fewer cells does not drop any from the report.
    cellCount = std::max(cellCount, reading.cellCount);
    resistance.add(reading);
    energy.add(reading);
    statistics.add(reading);
}

// The statistics, the reading count and the cell count run on across the break.
void PackHealth::interrupt() {
    resistance.interrupt();
    energy.interrupt();
}

HealthReport PackHealth::report() const {
    HealthReport report;
    // The accumulators count cells from 0, the report from 1.
    for (int cell = 0; cell < cellCount; ++cell)
        report.cells.push_back({cell + 1, resistance.estimate(cell), statistics.standing(cell)});
    report.weakest = report.hasResistance() ? byResistance(report.cells)
                                            : byLowestUnderLoad(report.cells, statistics.readingsUnderLoad());
    report.energy = energy.totals();
    report.equivalentCycles = energy.equivalentCycles();
    report.windows = resistance.tally();
    report.readings = readings;
    report.energyGaps = energy.gaps();
    return report;
}

} // namespace packhealth
