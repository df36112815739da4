#pragma once

#include "params/eeprom_map.h"

#include <cstdint>

class SerialPortManager;

// One read cycle: the EEPROM blocks the pages show, the seven live reads and the two switch
// queries, in the order the replies are needed (the cell table is built from the third cell
// reply, after the series counts and the first 24 cells have arrived).
namespace readcycle {

constexpr int LIVE_READS = 7;
constexpr int SWITCH_QUERIES = 2;
constexpr int REQUEST_COUNT =
    static_cast<int>(eeprommap::READ_CYCLE_BLOCKS.size()) + LIVE_READS + SWITCH_QUERIES;

// Appends the cycle's REQUEST_COUNT requests to the link's queue; sends nothing.
void queueRequests(SerialPortManager& link, uint8_t address);

} // namespace readcycle
