#pragma once

#include "health/drift_free_line.h"
#include "health/pack_reading.h"

#include <array>
#include <optional>

namespace packhealth {

// What a window of read cycles must show before its fit counts as a measurement of each cell's
// internal resistance, and how many such windows an estimate takes.
namespace resistancegates {
// A window closes at the first reading this long after its first.
constexpr double WINDOW_S = 120;
constexpr int MIN_SAMPLES = 12;
// Readings further apart than this end the window without a result.
constexpr double MAX_SAMPLE_GAP_S = 10;
// Highest minus lowest current of the window.
constexpr double MIN_CURRENT_RANGE_A = 4;
// Standard deviation of the current around its straight course over the window.
constexpr double MIN_CURRENT_SPREAD_A = 1.2;
// The window's SOC stays on the flat part of the curve and moves little.
constexpr int MIN_SOC = 10;
constexpr int MAX_SOC = 90;
constexpr int MAX_SOC_DRIFT = 2;
// The fit is good when the cell's voltage lies on its line within the board's own noise (rms, mV),
// or when the line explains most of the cell's voltage variance (r²): a cell of high resistance
// shows a step read a moment before or after the current far off its line.
constexpr double MAX_RESIDUAL_MV = 2.5;
constexpr double MIN_EXPLAINED = 0.8;
// Variance of the cell voltage's errors over that of the current's, (mV/A)²: a cell reading is
// good to about 1 mV (its 1 mV step and the board's noise); the current is read in another reply
// of the cycle, 100 to 300 ms after the cells, and a load that steps meanwhile makes it off by
// about 0.3 A.
constexpr double VARIANCE_RATIO = 10;
// An estimate is the median of the latest accepted windows of its cell, once there are enough.
constexpr int MIN_WINDOWS = 5;
constexpr int KEPT_WINDOWS = 25;
} // namespace resistancegates

struct ResistanceEstimate {
    double milliohms = 0;
    // Robust standard deviation of the windows' values (1.4826 times their median absolute
    // deviation from the median).
    double spreadMilliohms = 0;
    std::optional<double> temperatureC; // the windows' median temperature
    int windows = 0;
};

// How the windows of read cycles fared, counted once per window.
struct WindowTally {
    int judged = 0;
    int interrupted = 0; // readings too far apart, or out of order
    int tooFewSamples = 0;
    int tooLittleSwing = 0; // the current's range
    int socOutOfBounds = 0; // unknown, at a steep end of the curve, or moving too much
    int fitted = 0;         // passed to the cells' fits
};

// Each cell's internal resistance from the read cycles as they come: u = u0 + R·i fitted per cell
// over windows of about two minutes, each window judged by the gates above.
class ResistanceEstimator {
public:
    void add(const PackReading& reading);
    // The next reading does not continue this one: the open window is dropped.
    void interrupt();

    std::optional<ResistanceEstimate> estimate(int cell) const;
    const WindowTally& tally() const { return windowTally; }

private:
    struct AcceptedWindow {
        double milliohms;
        std::optional<double> temperatureC;
    };
    struct CellWindows {
        DriftFreeLine line;
        std::array<AcceptedWindow, resistancegates::KEPT_WINDOWS> kept{};
        int accepted = 0; // ever; the latest KEPT_WINDOWS are kept, round
    };
    struct OpenWindow {
        int samples = 0;
        int64_t firstMs = 0;
        int64_t lastMs = 0;
        int32_t lowestMa = 0;
        int32_t highestMa = 0;
        int lowestSoc = 0;
        int highestSoc = 0;
        bool socUnknown = false;
        double temperatureSum = 0;
        int temperatures = 0;
    };

    bool continuesWindow(const PackReading& reading) const;
    void addToWindow(const PackReading& reading);
    void closeWindow();
    bool passesPackGates();
    void fitCells(std::optional<double> temperatureC);
    void startWindow();

    std::array<CellWindows, MAX_CELLS> cells;
    OpenWindow window;
    int cellCount = 0;
    WindowTally windowTally;
};

} // namespace packhealth
