#pragma once

#include <QString>
#include <array>
#include <cstdint>

// Plain values decoded from the data bytes of the board's live replies. The link has already
// checked the data length of every reply, so a decoder reads the layout without range checks.
namespace livedata {

constexpr int MAX_CELLS = 32;
constexpr int TEMPERATURE_SENSORS = 8;
constexpr int CHIP_STATE_BYTES = 8;
constexpr int FLAG_BYTES = 4;
constexpr int CELLS_PER_BLOCK = 12;
// The version reply has 16 data bytes: a length byte and at most 15 characters.
constexpr int MAX_VERSION_LENGTH = 15;

using CellVoltages = std::array<uint16_t, MAX_CELLS>;
using Temperatures = std::array<int8_t, TEMPERATURE_SENSORS>;

// Voltages of consecutive cells as one reply carries them.
struct CellBlock {
    int firstCell = 0; // 0-based index of the first cell in the block
    int count = 0;
    std::array<uint16_t, CELLS_PER_BLOCK> millivolts{};

    void storeInto(CellVoltages& cells) const;
};

struct HighCellBlock {
    CellBlock cells;
    // Bit i set: cell i + 1 is being balanced.
    uint32_t balanceMask = 0;
};

// The front-end chip's registers in reply order (CONF, BSTATUS1, BSTATUS2, BSTATUS3, BFLAG1,
// BFLAG2, RSTSTAT, eeprom) and the eight temperatures (NTC1..NTC4, HNTC5..HNTC8).
struct ChipState {
    std::array<uint8_t, CHIP_STATE_BYTES> registers{};
    Temperatures temperatures{};
};

// Index of a flag byte in PackState::flags, in the order the reply carries them.
enum FlagByte { CHARGE_PROTECTION = 0, DISCHARGE_PROTECTION = 1, CHARGE_WARNING = 2, DISCHARGE_WARNING = 3 };

struct PackState {
    int32_t currentMilliamps = 0; // positive while charging
    uint32_t packMillivolts = 0;
    uint32_t remainingMah = 0;
    std::array<uint8_t, FLAG_BYTES> flags{};
    uint8_t soc = 0;

    bool charging() const { return currentMilliamps > 0; }
};

// (year - 1980) * 512 + month * 32 + day.
struct PackedDate {
    int year = 1980;
    int month = 0;
    int day = 0;

    static PackedDate unpack(uint16_t word);
};

struct DesignData {
    uint32_t designCapacityMah = 0;
    uint32_t designMillivolts = 0;
    PackedDate manufactured;
    uint16_t cycleCount = 0;
};

// The three cell blocks in reply order, each of its cells at 0 mV, as before any reply.
std::array<CellBlock, 3> emptyCellBlocks();
CellBlock decodeVol1_12(const uint8_t* data);
CellBlock decodeVol13_24(const uint8_t* data);
HighCellBlock decodeVol25_32(const uint8_t* data);
ChipState decodeZhIc(const uint8_t* data);
QString decodeVersion(const uint8_t* data);
PackState decodeCurrentBa(const uint8_t* data);
DesignData decodeCapacitor(const uint8_t* data);

// State of the heating or balancing function in a switch reply; `frame` starts at the start byte.
bool decodeSwitchState(const uint8_t* frame);

} // namespace livedata
