/*
 * Models a LiFePO4 pack whose state moves only in simulated time. advance() cuts the time into
 * steps; each one finds the flowing current, moves the state of charge, counts cycles, draws new
 * noise and updates balancing. measure() turns that state into readings without changing it, so
 * calls between two steps agree if the EEPROM is unchanged. The EEPROM bytes passed in supply cell
 * count, capacity, switches and calibration, and the cycle count is written back to them.
 */
#include "sim/pack_simulation.h"

#include "link/protocol.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr double CURRENT_AMPLITUDE_MA = 10000;
constexpr double CURRENT_PERIOD_MS = 300000;
constexpr double PI = 3.14159265358979323846;
// The sine starts while charging: at time 0 the current is 10000 * sin(45 degrees), about 7071 mA.
constexpr double CURRENT_PHASE = PI / 4;
constexpr double CELL_SPREAD_MV = 15;
constexpr double CELL_NOISE_MV = 1.5;
constexpr double CURRENT_NOISE_MA = 30;
constexpr double BALANCE_BLEED_MV_PER_S = 0.05;
// Longer spans are split, so that the current and the charge limits are worked out anew at least
// once per simulated second.
constexpr int MAX_STEP_MS = 1000;
constexpr double MS_PER_HOUR = 3600000;
constexpr int MIN_STEP_DWELL_MS = 10000;
constexpr int MAX_STEP_DWELL_MS = 40000;
constexpr double MIN_STEP_LEVEL = 0.25; // of the swing, above or below zero
constexpr double MAX_STEP_LEVEL = 0.5;
// The load's steps have random numbers of their own, so the noise of a seed stays as it was.
constexpr uint32_t LOAD_SEED_MIX = 0x9e3779b9u;

constexpr std::array<double, eeprom::SENSORS> SENSOR_BASE_C = {25, 25.5, 26, 25, 27, 28, 24, 24.5};
// Heating of each sensor per ampere flowing: cells warm little, the MOSFET sensors more.
constexpr std::array<double, eeprom::SENSORS> SENSOR_RISE_PER_A = {0.15, 0.15, 0.15, 0.15,
                                                                   0.3,  0.3,  0.1,  0.1};

struct OcvPoint {
    double soc;
    double mv;
};
// Open-circuit voltage of a LiFePO4 cell: steep at both ends, a long flat plateau between.
constexpr OcvPoint OCV_CURVE[] = {{0.00, 2800}, {0.05, 3000}, {0.10, 3200}, {0.20, 3250}, {0.40, 3290},
                                  {0.60, 3310}, {0.80, 3330}, {0.90, 3350}, {0.95, 3380}, {1.00, 3450}};

// Interpolates linearly between the two neighbouring points and holds the end values outside the
// curve. A soc of 0.30 lies halfway between 3250 and 3290 mV and gives 3270.
double openCircuitMv(double soc) {
    const auto* upper = std::find_if(std::begin(OCV_CURVE), std::end(OCV_CURVE),
                                     [soc](const OcvPoint& p) { return p.soc >= soc; });
    // The first point has no predecessor to interpolate from.
    if (upper == std::begin(OCV_CURVE))
        return upper->mv;
    if (upper == std::end(OCV_CURVE))
        return std::prev(upper)->mv;
    const OcvPoint& lower = *std::prev(upper);
    return lower.mv + (upper->mv - lower.mv) * (soc - lower.soc) / (upper->soc - lower.soc);
}

// The two bytes are added as int, so the sum cannot wrap before it is limited.
int cellCountOf(const uint8_t* e) {
    return std::min(eeprom::MAX_CELLS, e[eeprom::SECOND_SERIES] + e[eeprom::MAIN_SERIES]);
}

// A mask of the lowest count bits: 4 gives 0xF. The shift is done in 64 bits because shifting a
// 32-bit value by 32 is undefined.
uint32_t cellBits(int count) {
    return static_cast<uint32_t>((uint64_t{1} << count) - 1);
}

// Limits before rounding, so an outlier ends at the type's limit instead of wrapping: 70000
// becomes 65535 as uint16_t.
template <typename T> T clampTo(double value) {
    const double low = std::numeric_limits<T>::min();
    const double high = std::numeric_limits<T>::max();
    return static_cast<T>(std::lround(std::clamp(value, low, high)));
}

} // namespace

// With no cells the range is empty and max_element returns its end, which must not be
// dereferenced; hence the 0.
uint16_t PackMeasurements::highestCell() const {
    return cellCount ? *std::max_element(cells.begin(), cells.begin() + cellCount) : 0;
}

uint16_t PackMeasurements::lowestCell() const {
    return cellCount ? *std::min_element(cells.begin(), cells.begin() + cellCount) : 0;
}

int8_t PackMeasurements::highestTemperature() const {
    return *std::max_element(temperatures.begin(), temperatures.end());
}

int8_t PackMeasurements::lowestTemperature() const {
    return *std::min_element(temperatures.begin(), temperatures.end());
}

// The cell offsets are drawn before the first noise. A seed repeats its pack only while this order
// of draws is kept.
PackSimulation::PackSimulation(uint32_t seed) : rng(seed), loadRng(seed ^ LOAD_SEED_MIX) {
    resistanceMohm.fill(DEFAULT_CELL_RESISTANCE_MOHM);
    std::uniform_real_distribution<double> spread(-CELL_SPREAD_MV, CELL_SPREAD_MV);
    for (double& offset : cellOffsetMv)
        offset = spread(rng);
    sampleNoise();
}

void PackSimulation::advance(int ms, uint8_t* eeprom) {
    while (ms > 0) {
        const int stepMs = std::min(ms, MAX_STEP_MS);
        step(stepMs, eeprom);
        ms -= stepMs;
    }
}

void PackSimulation::holdSteady(double currentMa) {
    steady = true;
    steadyCurrentMa = currentMa;
    // Replaces the noise drawn earlier at once, rather than at the next step.
    sampleNoise();
}

void PackSimulation::setCellResistance(int cell, double milliohms) {
    resistanceMohm[cell] = milliohms;
}

void PackSimulation::setLoadSteps(double swingMa) {
    stepSwingMa = swingMa;
    // Starts the schedule at the present time, so the first level applies immediately.
    nextStepMs = timeMs;
    nextLoadStep();
}

// Flips the side of zero, then draws level and dwell. The dwell is added to the planned time, not
// to timeMs, so a step noticed late does not shift the later ones.
void PackSimulation::nextLoadStep() {
    std::uniform_int_distribution<int> dwell(MIN_STEP_DWELL_MS, MAX_STEP_DWELL_MS);
    std::uniform_real_distribution<double> level(MIN_STEP_LEVEL, MAX_STEP_LEVEL);
    stepAbove = !stepAbove;
    stepLevelMa = (stepAbove ? 1 : -1) * level(loadRng) * stepSwingMa;
    nextStepMs += dwell(loadRng);
}

void PackSimulation::setBalancingEnabled(bool on) {
    balancingOn = on;
    // updateBalancing returns early while balancing is off, so the mask has to be cleared here.
    if (!on)
        balancing = 0;
}

void PackSimulation::step(int ms, uint8_t* e) {
    timeMs += ms;
    // A loop, so that every step time that has passed is caught up with.
    while (stepSwingMa > 0 && timeMs >= nextStepMs)
        nextLoadStep();
    const double currentMa = flowingCurrentMa(e);
    const uint32_t fullMah = protocol::readU32(e + eeprom::FULL_CAPACITY);
    // mA times ms over 3600000 gives mAh, and dividing by the capacity gives a fraction: 10000 mA
    // for 1000 ms is 2.78 mAh. A capacity of 0 would divide by zero and leaves soc alone.
    if (fullMah > 0)
        soc = std::clamp(soc + currentMa * ms / MS_PER_HOUR / fullMah, 0.0, 1.0);
    // A cycle is one full capacity discharged in total, however much charging lies in between. The
    // current is negative here, so subtracting it adds to the sum.
    if (currentMa < 0 && fullMah > 0) {
        dischargedMah -= currentMa * ms / MS_PER_HOUR;
        if (dischargedMah >= fullMah) {
            // The excess carries over into the next cycle.
            dischargedMah -= fullMah;
            const uint16_t cycles = protocol::readU16(e + eeprom::CYCLE_COUNT);
            protocol::writeU16(e + eeprom::CYCLE_COUNT, static_cast<uint16_t>(cycles + 1));
        }
    }
    sampleNoise();
    updateBalancing(e, ms);
}

void PackSimulation::sampleNoise() {
    if (steady) {
        cellNoiseMv.fill(0);
        sensorNoise.fill(0);
        currentNoiseMa = 0;
        return;
    }
    // Half the limit as standard deviation: about 95 % of the draws lie within it, and the rest
    // are clamped.
    std::normal_distribution<double> cellNoise(0, CELL_NOISE_MV / 2);
    for (double& noise : cellNoiseMv)
        noise = std::clamp(cellNoise(rng), -CELL_NOISE_MV, CELL_NOISE_MV);
    std::uniform_real_distribution<double> sensor(-0.4, 0.4);
    for (double& noise : sensorNoise)
        noise = sensor(rng);
    std::uniform_real_distribution<double> current(-CURRENT_NOISE_MA, CURRENT_NOISE_MA);
    currentNoiseMa = current(rng);
}

// Works with hysteresis. Given a start difference of 10 mV and a stop difference of 5, a cell 12
// mV above the lowest starts, goes on at 7 and stops at 5. The start voltage matters for starting
// only.
void PackSimulation::updateBalancing(const uint8_t* e, int ms) {
    if (!balancingOn)
        return;
    const PackMeasurements now = measure(e);
    const int startMv = protocol::readU16(e + eeprom::BALANCE_START_VOLTAGE);
    const int startDiff = e[eeprom::BALANCE_START_DIFF];
    const int stopDiff = e[eeprom::BALANCE_STOP_DIFF];
    const int lowest = now.lowestCell();
    for (int cell = 0; cell < now.cellCount; ++cell) {
        const int difference = now.cells[cell] - lowest;
        const uint32_t bit = 1u << cell;
        const bool keep = (balancing & bit) && difference > stopDiff;
        const bool start = now.cells[cell] >= startMv && difference >= startDiff;
        balancing = (keep || start) ? (balancing | bit) : (balancing & ~bit);
        // Bleeding lowers the cell's offset for good, by 0.05 mV per second, which brings the
        // cells together.
        if (balancing & bit)
            cellOffsetMv[cell] -= BALANCE_BLEED_MV_PER_S * ms / 1000;
    }
    // Drops bits of cells that are no longer counted after the series count in the EEPROM was
    // reduced.
    balancing &= cellBits(now.cellCount);
}

// The current the charger or the load drives, as far as the MOSFETs and the state of charge let it.
double PackSimulation::flowingCurrentMa(const uint8_t* e) const {
    const double phase = 2 * PI * static_cast<double>(timeMs) / CURRENT_PERIOD_MS + CURRENT_PHASE;
    // A steady current takes precedence over load steps, and these over the sine.
    const double driven = steady            ? steadyCurrentMa
                          : stepSwingMa > 0 ? stepLevelMa
                                            : CURRENT_AMPLITUDE_MA * std::sin(phase);
    const uint8_t switches = e[eeprom::SWITCHES];
    // A full pack blocks charging alone and an empty one discharging alone, so the opposite
    // current can still bring it back.
    if (driven > 0 && (!(switches & eeprom::SWITCH_CHARGE_FET) || soc >= 1.0))
        return 0;
    if (driven < 0 && (!(switches & eeprom::SWITCH_DISCHARGE_FET) || soc <= 0.0))
        return 0;
    return driven;
}

double PackSimulation::cellVoltage(int cell, double currentMa) const {
    // Milliamperes over 1000 times milliohms gives millivolts: -10000 mA through 0.8 milliohms
    // lowers the cell by 8 mV.
    return openCircuitMv(soc) + cellOffsetMv[cell] + cellNoiseMv[cell] +
           currentMa / 1000 * resistanceMohm[cell];
}

double PackSimulation::temperature(int sensor, double currentMa) const {
    // The absolute value, since current heats in either direction: 10 A at 0.3 adds 3 degrees.
    return SENSOR_BASE_C[sensor] + std::abs(currentMa) / 1000 * SENSOR_RISE_PER_A[sensor] +
           sensorNoise[sensor];
}

PackMeasurements PackSimulation::measure(const uint8_t* e) const {
    PackMeasurements m;
    const double currentMa = flowingCurrentMa(e);
    m.cellCount = cellCountOf(e);
    for (int cell = 0; cell < m.cellCount; ++cell) {
        const double gain = protocol::readU16(e + eeprom::CELL_GAIN + 2 * cell);
        // A gain equal to CELL_GAIN_UNITY leaves the voltage as it is. The pack voltage sums the
        // corrected, rounded cells, so it agrees with them.
        m.cells[cell] = clampTo<uint16_t>(cellVoltage(cell, currentMa) * gain / eeprom::CELL_GAIN_UNITY);
        m.packMv += m.cells[cell];
    }
    m.balanceMask = balancing & cellBits(m.cellCount);
    for (int sensor = 0; sensor < eeprom::SENSORS; ++sensor) {
        // The stored byte is signed: 0xFF means one degree less.
        const auto correction = static_cast<int8_t>(e[eeprom::TEMPERATURE_CORRECTION + sensor]);
        m.temperatures[sensor] = clampTo<int8_t>(temperature(sensor, currentMa) + correction);
    }
    const double factor = protocol::readU16(e + eeprom::CURRENT_FACTOR);
    // Without a flowing current the noise is left out too, so the reading is just the stored
    // offset.
    const double readCurrent = currentMa == 0 ? 0 : currentMa + currentNoiseMa;
    const auto offset = static_cast<int16_t>(protocol::readU16(e + eeprom::CURRENT_OFFSET));
    m.currentMa = clampTo<int32_t>(readCurrent * factor / eeprom::CURRENT_FACTOR_UNITY + offset);
    const uint32_t fullMah = protocol::readU32(e + eeprom::FULL_CAPACITY);
    m.remainingMah = static_cast<uint32_t>(std::lround(soc * fullMah));
    m.soc = static_cast<uint8_t>(std::lround(soc * 100));
    return m;
}
