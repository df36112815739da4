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

// The LiFePO4 pack behind the board on a slow charge/discharge cycle. The cells differ a little
// from each other and their readings carry noise; balancing bleeds the high cells down. Time only
// moves through advance(), so the same seed and the same steps give the same values.
class PackSimulation {
public:
    explicit PackSimulation(uint32_t seed);

    // Runs the pack for ms milliseconds; the cycle count in the EEPROM grows with each full
    // capacity discharged.
    void advance(int ms, uint8_t* eeprom);
    PackMeasurements measure(const uint8_t* eeprom) const;

    // A steady pack for calibration: the charger or load drives this constant current (positive
    // charging) and the measurements carry no noise.
    void holdSteady(double currentMa);

    void setBalancingEnabled(bool on);
    bool balancingEnabled() const { return balancingOn; }
    double stateOfCharge() const { return soc; }

private:
    void step(int ms, uint8_t* eeprom);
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
};
