/*
 * Builds a reading directly from a live snapshot, without the detour through history texts; the
 * EEPROM image serves only to find how many cells to take.
 */
#include "health/live_reading.h"

#include "monitor/cell_summary.h"
#include "monitor/live_snapshot.h"
#include "monitor/record_cells.h"

#include <algorithm>

namespace packhealth {

PackReading liveReading(const LiveSnapshot& cycle, const uint8_t* eepromImage, int64_t timeMs) {
    PackReading reading;
    reading.timeMs = timeMs;
    const livedata::PackState& pack = cycle.packState();
    reading.currentMa = pack.currentMilliamps;
    reading.packMv = pack.packMillivolts;
    reading.soc = pack.soc;
    reading.designCapacityMah = cycle.designData().designCapacityMah;
    reading.cellCount = cellsummary::shownCellCount(cellsummary::seriesCellCount(eepromImage));
    // cellCount must be set by now, as it bounds the copy.
    std::copy_n(cycle.cellVoltages().begin(), reading.cellCount, reading.cellMv.begin());
    // Stored in the order of RECORDED_SENSORS, so the index is the place in that list, not the
    // sensor's number.
    for (const int sensor : recordcells::RECORDED_SENSORS)
        reading.temperaturesC[reading.temperatureCount++] = cycle.temperatures()[sensor];
    return reading;
}

} // namespace packhealth
