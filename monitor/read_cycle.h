#pragma once

#include <array>
#include <cstdint>

class SerialPortManager;

// One read cycle: the EEPROM blocks the pages show, the seven live reads and the two switch
// queries, in the order the replies are needed (the cell table is built from the third cell
// reply, after the series counts and the first 24 cells have arrived).
namespace readcycle {

constexpr std::array<uint16_t, 11> EEPROM_OFFSETS = {
    0x0010, 0x00A0, 0x00B0, 0x0110, 0x011E, 0x012E, 0x013E, 0x014E, 0x00BA, 0x00C0, 0x011D,
};
constexpr int LIVE_READS = 7;
constexpr int SWITCH_QUERIES = 2;
constexpr int REQUEST_COUNT = static_cast<int>(EEPROM_OFFSETS.size()) + LIVE_READS + SWITCH_QUERIES;

// Appends the cycle's REQUEST_COUNT requests to the link's queue; sends nothing.
void queueRequests(SerialPortManager& link, uint8_t address);

} // namespace readcycle
