/*
 * Steps a simulated pack through read cycles without real waiting. The constructor fills the
 * parameter image, tests may then change it, and each next() passes it to every advance and
 * measurement, so a change takes effect from the following cycle.
 */
#include "support/simulated_cycles.h"

#include "sim/default_parameters.h"
#include "sim/eeprom_layout.h"

#include <algorithm>

SimulatedCycles::SimulatedCycles(uint32_t seed, int pollMs) : simulation(seed), pollMs(pollMs) {
    defaultparameters::fill(eeprom);
}

void SimulatedCycles::setSeriesCells(int count) {
    eeprom[eeprom::SECOND_SERIES] = 0;
    eeprom[eeprom::MAIN_SERIES] = static_cast<uint8_t>(count);
}

packhealth::PackReading SimulatedCycles::next() {
    // With pollMs 1000 the cells are taken 850 ms into the cycle and the rest at 1000 ms, the time
    // the reading carries; pollMs must not be below CURRENT_AFTER_CELLS_MS, or this step is
    // negative.
    simulation.advance(pollMs - CURRENT_AFTER_CELLS_MS, eeprom);
    const PackMeasurements cells = simulation.measure(eeprom);
    simulation.advance(CURRENT_AFTER_CELLS_MS, eeprom);
    const PackMeasurements pack = simulation.measure(eeprom);
    timeMs += pollMs;
    ++count;

    packhealth::PackReading reading;
    reading.timeMs = timeMs;
    reading.currentMa = pack.currentMa;
    reading.packMv = pack.packMv;
    reading.soc = pack.soc;
    reading.designCapacityMah = protocol::readU32(eeprom + eeprom::DESIGN_CAPACITY);
    reading.cellCount = cells.cellCount;
    std::copy_n(cells.cells.begin(), cells.cellCount, reading.cellMv.begin());
    reading.temperatureCount = eeprom::SENSORS;
    std::copy(pack.temperatures.begin(), pack.temperatures.end(), reading.temperaturesC.begin());
    return reading;
}
