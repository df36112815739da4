/*
 * Estimates each cell's resistance from a stream of readings. add() gathers them into one open
 * window shared by all cells, while each cell collects points for its own line. closeWindow()
 * applies the pack-wide gates, then fitCells() the per-cell ones, and accepted slopes enter a ring
 * kept per cell. estimate() reads those rings alone, so the window still open has no influence on
 * it.
 */
#include "health/resistance_estimator.h"

#include <algorithm>
#include <cmath>

namespace packhealth {

namespace gates = resistancegates;

namespace {

constexpr double MS_PER_S = 1000;
constexpr double MA_PER_A = 1000;
// Median absolute deviation to standard deviation, for errors that are normally distributed.
constexpr double MAD_TO_SIGMA = 1.4826;

// Median of the values in [first, last), which it reorders; the mean of the middle two for an even
// count.
double median(double* first, double* last) {
    // The range must not be empty, which estimate() ensures before each call.
    const auto count = last - first;
    double* middle = first + count / 2;
    std::nth_element(first, middle, last);
    if (count % 2 == 1)
        return *middle;
    // nth_element leaves nothing larger than *middle before it, so the largest value there is the
    // lower middle one: 4, 1, 3, 2 gives (3 + 2) / 2 = 2.5.
    return (*middle + *std::max_element(first, middle)) / 2;
}

} // namespace

void ResistanceEstimator::add(const PackReading& reading) {
    // A reading that breaks the sequence costs the old window but is itself kept, as the first of
    // the new one.
    if (window.samples > 0 && !continuesWindow(reading)) {
        ++windowTally.interrupted;
        startWindow();
    }
    addToWindow(reading);
    if (reading.timeMs - window.firstMs >= gates::WINDOW_S * MS_PER_S)
        closeWindow();
}

void ResistanceEstimator::interrupt() {
    // An empty window is not tallied, so repeated calls count one interruption.
    if (window.samples > 0)
        ++windowTally.interrupted;
    startWindow();
}

bool ResistanceEstimator::continuesWindow(const PackReading& reading) const {
    const int64_t sinceLast = reading.timeMs - window.lastMs;
    // A repeated or earlier time ends the window too; a gap of exactly 10000 ms still continues
    // it.
    return sinceLast > 0 && sinceLast <= gates::MAX_SAMPLE_GAP_S * MS_PER_S;
}

void ResistanceEstimator::addToWindow(const PackReading& reading) {
    OpenWindow& w = window;
    if (w.samples == 0) {
        w.firstMs = reading.timeMs;
        // The extremes start from the first reading, because the zero defaults would distort them:
        // 5000 to 6000 mA would show a range of 6000 instead of 1000.
        w.lowestMa = w.highestMa = reading.currentMa;
        w.lowestSoc = w.highestSoc = reading.soc;
    }
    ++w.samples;
    w.lastMs = reading.timeMs;
    w.lowestMa = std::min(w.lowestMa, reading.currentMa);
    w.highestMa = std::max(w.highestMa, reading.currentMa);
    // One reading without SOC spoils the whole window, whatever the extremes below then hold.
    w.socUnknown = w.socUnknown || !reading.hasSoc();
    w.lowestSoc = std::min(w.lowestSoc, reading.soc);
    w.highestSoc = std::max(w.highestSoc, reading.soc);
    if (reading.hasTemperature()) {
        w.temperatureSum += reading.meanTemperatureC();
        ++w.temperatures;
    }
    // This survives startWindow() and only grows; a cell absent from later windows fails the
    // sample count in fitCells().
    cellCount = std::max(cellCount, reading.cellCount);
    const double seconds = static_cast<double>(reading.timeMs - w.firstMs) / MS_PER_S;
    // With amperes against millivolts the slope comes out in milliohms: 30 mV over 10 A is 3.
    const double amps = reading.currentMa / MA_PER_A;
    for (int cell = 0; cell < reading.cellCount; ++cell) {
        if (reading.hasCell(cell))
            cells[cell].line.add(seconds, amps, reading.cellMv[cell]);
    }
}

void ResistanceEstimator::closeWindow() {
    ++windowTally.judged;
    if (passesPackGates()) {
        ++windowTally.fitted;
        fitCells(window.temperatures > 0 ? std::optional<double>(window.temperatureSum / window.temperatures)
                                         : std::nullopt);
    }
    startWindow();
}

bool ResistanceEstimator::passesPackGates() {
    const OpenWindow& w = window;
    // The first gate that fails is the one tallied, so the three reasons and fitted add up to
    // judged.
    if (w.samples < gates::MIN_SAMPLES) {
        ++windowTally.tooFewSamples;
        return false;
    }
    if (w.highestMa - w.lowestMa < gates::MIN_CURRENT_RANGE_A * MA_PER_A) {
        ++windowTally.tooLittleSwing;
        return false;
    }
    if (w.socUnknown || w.lowestSoc < gates::MIN_SOC || w.highestSoc > gates::MAX_SOC ||
        w.highestSoc - w.lowestSoc > gates::MAX_SOC_DRIFT) {
        ++windowTally.socOutOfBounds;
        return false;
    }
    return true;
}

void ResistanceEstimator::fitCells(std::optional<double> temperatureC) {
    for (int cell = 0; cell < cellCount; ++cell) {
        CellWindows& c = cells[cell];
        // A cell can lack readings even though the pack's window had enough.
        if (c.line.count() < gates::MIN_SAMPLES || c.line.xSpread() < gates::MIN_CURRENT_SPREAD_A)
            continue;
        const auto fit = c.line.fit(gates::VARIANCE_RATIO);
        // Either criterion suffices: 4 mV of residual passes with 0.9 explained and fails with
        // 0.5.
        if (!fit || (fit->residualRms > gates::MAX_RESIDUAL_MV && fit->explained < gates::MIN_EXPLAINED))
            continue;
        // The 26th accepted window goes to slot 25 % 25 = 0, over the oldest.
        c.kept[c.accepted % gates::KEPT_WINDOWS] = {fit->slope, temperatureC};
        ++c.accepted;
    }
}

void ResistanceEstimator::startWindow() {
    window = OpenWindow();
    for (CellWindows& c : cells)
        c.line.clear();
}

std::optional<ResistanceEstimate> ResistanceEstimator::estimate(int cell) const {
    const CellWindows& c = cells[cell];
    if (c.accepted < gates::MIN_WINDOWS)
        return std::nullopt;
    const int count = std::min(c.accepted, gates::KEPT_WINDOWS);
    std::array<double, gates::KEPT_WINDOWS> values;
    std::array<double, gates::KEPT_WINDOWS> temperatures;
    int temperatureCount = 0;
    for (int k = 0; k < count; ++k) {
        values[k] = c.kept[k].milliohms;
        if (c.kept[k].temperatureC)
            temperatures[temperatureCount++] = *c.kept[k].temperatureC;
    }
    ResistanceEstimate estimate;
    estimate.windows = count;
    estimate.milliohms = median(values.data(), values.data() + count);
    // Overwriting is fine, since the median is already stored. Values 1.0, 1.1, 1.2, 1.3 and 2.0
    // have median 1.2 and a median deviation of 0.1, so the spread is about 0.148 despite the
    // outlier.
    for (int k = 0; k < count; ++k)
        values[k] = std::abs(values[k] - estimate.milliohms);
    estimate.spreadMilliohms = MAD_TO_SIGMA * median(values.data(), values.data() + count);
    if (temperatureCount > 0)
        estimate.temperatureC = median(temperatures.data(), temperatures.data() + temperatureCount);
    return estimate;
}

} // namespace packhealth
