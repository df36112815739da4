#pragma once

#include "health/pack_reading.h"
#include "link/protocol.h"
#include "sim/pack_simulation.h"

#include <cstdint>

// The simulated board's pack read every pollMs of simulated time, as a read cycle reads it: the
// cells first and the current, pack voltage and SOC a little later, in another reply. Known truth
// for the health estimators, without a line or wall time.
class SimulatedCycles {
public:
    // How much later in a cycle the current is read than the cells.
    static constexpr int CURRENT_AFTER_CELLS_MS = 150;

    SimulatedCycles(uint32_t seed, int pollMs);

    PackSimulation& pack() { return simulation; }
    // The board's parameters, for the series counts and the MOSFET switches.
    uint8_t* image() { return eeprom; }
    void setSeriesCells(int count);

    // Runs the pack up to the next cycle and reads it.
    packhealth::PackReading next();
    int64_t nowMs() const { return timeMs; }
    int cycles() const { return count; }

private:
    PackSimulation simulation;
    uint8_t eeprom[protocol::EEPROM_SIZE] = {};
    int pollMs;
    int64_t timeMs = 0;
    int count = 0;
};
