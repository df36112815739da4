#pragma once

#include "sim/eeprom_layout.h"

#include <array>
#include <cstdint>
#include <random>

// What the board measures at one moment, with its calibration values applied.
struct PackMeasurements {
    int cellCount = 0;
    std::array<uint16_t, eeprom::MAX_CELLS> cells{}; // mV; 0 beyond the cell count
    uint32_t balanceMask = 0;                        // bit i: cell i + 1 is being balanced
    std::array<int8_t, eeprom::SENSORS> temperatures{};
    int32_t currentMa = 0; // positive while charging
    uint32_t packMv = 0;
    uint32_t remainingMah = 0;
    uint8_t soc = 0;

    uint16_t highestCell() const;
    uint16_t lowestCell() const;
    int8_t highestTemperature() const;
    int8_t lowestTemperature() const;
};

// The LiFePO4 pack behind the board on a slow charge/discharge cycle, or under a load that steps.
// The cells differ a little from each other, each has its own internal resistance, and their
// readings carry noise; balancing bleeds the high cells down. Time only moves through advance(),
// so the same seed and the same steps give the same values.
class PackSimulation {
public:
    static constexpr double DEFAULT_CELL_RESISTANCE_MOHM = 0.8;

    explicit PackSimulation(uint32_t seed);

    // Runs the pack for ms milliseconds; the cycle count in the EEPROM grows with each full
    // capacity discharged.
    void advance(int ms, uint8_t* eeprom);
    PackMeasurements measure(const uint8_t* eeprom) const;

    // A steady pack for calibration: the charger or load drives this constant current (positive
    // charging) and the measurements carry no noise.
    void holdSteady(double currentMa);

    // Cell counted from 0.
    void setCellResistance(int cell, double milliohms);
    double cellResistance(int cell) const { return resistanceMohm[cell]; }
    // Instead of the sine, the load steps every 10 to 40 s, alternately to a level between a
    // quarter and half of swingMa above zero and one as far below (the same seed, the same steps).
    void setLoadSteps(double swingMa);
    void setStateOfCharge(double value) { soc = value; }

    void setBalancingEnabled(bool on);
    bool balancingEnabled() const { return balancingOn; }
    double stateOfCharge() const { return soc; }

private:
    void step(int ms, uint8_t* eeprom);
    void nextLoadStep();
    void sampleNoise();
    void updateBalancing(const uint8_t* eeprom, int ms);
    double flowingCurrentMa(const uint8_t* eeprom) const;
    double cellVoltage(int cell, double currentMa) const;
    double temperature(int sensor, double currentMa) const;

    std::mt19937 rng;
    int64_t timeMs = 0;
    double soc = 0.65;
    double dischargedMah = 0;
    std::array<double, eeprom::MAX_CELLS> cellOffsetMv{};
    std::array<double, eeprom::MAX_CELLS> cellNoiseMv{};
    std::array<double, eeprom::SENSORS> sensorNoise{};
    double currentNoiseMa = 0;
    uint32_t balancing = 0;
    bool balancingOn = true;
    bool steady = false;
    double steadyCurrentMa = 0;
    std::array<double, eeprom::MAX_CELLS> resistanceMohm;
    std::mt19937 loadRng;
    double stepSwingMa = 0; // 0: the sine
    double stepLevelMa = 0;
    int64_t nextStepMs = 0;
    bool stepAbove = false;
};
