#include "monitor/live_data.h"

#include "link/protocol.h"

#include <algorithm>

namespace livedata {

namespace {

// Eight cells of two bytes fill bytes 0 to 15, which is why the balance mask starts at byte 16.
constexpr int VOL_25_32_CELLS = 8;
constexpr int BALANCE_MASK_OFFSET = 16;
constexpr int TEMPERATURE_OFFSET = 8;
constexpr int PACK_VOLTAGE_OFFSET = 4;
constexpr int REMAINING_OFFSET = 12;
constexpr int FLAGS_OFFSET = 16;
constexpr int SOC_OFFSET = 20;
constexpr int DESIGN_VOLTAGE_OFFSET = 4;
constexpr int DATE_OFFSET = 20;
constexpr int CYCLES_OFFSET = 22;

// The count may not exceed CELLS_PER_BLOCK; entries beyond it stay zero.
CellBlock decodeCells(const uint8_t* data, int firstCell, int count) {
    CellBlock block;
    block.firstCell = firstCell;
    block.count = count;
    for (int k = 0; k < count; ++k)
        block.millivolts[k] = protocol::readU16(data + 2 * k);
    return block;
}

} // namespace

// Copies only the block's own cells and leaves the others alone. The last block ends exactly at
// the array's end: 24 + 8 = 32.
void CellBlock::storeInto(CellVoltages& cells) const {
    std::copy_n(millivolts.begin(), count, cells.begin() + firstCell);
}

// 23151 gives 45 + 1980 = 2025, month 3, day 15. Nothing is validated: a zero word yields month 0
// and day 0.
PackedDate PackedDate::unpack(uint16_t word) {
    PackedDate date;
    date.year = (word >> 9) + 1980;
    date.month = (word >> 5) & 15;
    date.day = word & 31;
    return date;
}

std::array<CellBlock, 3> emptyCellBlocks() {
    return {CellBlock{0, CELLS_PER_BLOCK, {}}, CellBlock{CELLS_PER_BLOCK, CELLS_PER_BLOCK, {}},
            CellBlock{2 * CELLS_PER_BLOCK, VOL_25_32_CELLS, {}}};
}

CellBlock decodeVol1_12(const uint8_t* data) {
    return decodeCells(data, 0, CELLS_PER_BLOCK);
}

CellBlock decodeVol13_24(const uint8_t* data) {
    return decodeCells(data, CELLS_PER_BLOCK, CELLS_PER_BLOCK);
}

HighCellBlock decodeVol25_32(const uint8_t* data) {
    HighCellBlock block;
    block.cells = decodeCells(data, 2 * CELLS_PER_BLOCK, VOL_25_32_CELLS);
    block.balanceMask = protocol::readU32(data + BALANCE_MASK_OFFSET);
    return block;
}

ChipState decodeZhIc(const uint8_t* data) {
    ChipState state;
    std::copy_n(data, CHIP_STATE_BYTES, state.registers.begin());
    // The cast makes the byte signed: 0xF6 becomes -10.
    for (int t = 0; t < TEMPERATURE_SENSORS; ++t)
        state.temperatures[t] = static_cast<int8_t>(data[TEMPERATURE_OFFSET + t]);
    return state;
}

QString decodeVersion(const uint8_t* data) {
    // The length byte comes from the board, so it is capped to keep the read within the reply's 16
    // bytes.
    const int length = std::min<int>(data[0], MAX_VERSION_LENGTH);
    return QString::fromLatin1(reinterpret_cast<const char*>(data + 1), length);
}

PackState decodeCurrentBa(const uint8_t* data) {
    PackState state;
    // Discharge arrives as two's complement: 0xFFFFFC18 becomes -1000 mA.
    state.currentMilliamps = static_cast<int32_t>(protocol::readU32(data));
    state.packMillivolts = protocol::readU32(data + PACK_VOLTAGE_OFFSET);
    state.remainingMah = protocol::readU32(data + REMAINING_OFFSET);
    std::copy_n(data + FLAGS_OFFSET, FLAG_BYTES, state.flags.begin());
    state.soc = data[SOC_OFFSET];
    return state;
}

DesignData decodeCapacitor(const uint8_t* data) {
    DesignData design;
    design.designCapacityMah = protocol::readU32(data);
    design.designMillivolts = protocol::readU32(data + DESIGN_VOLTAGE_OFFSET);
    design.manufactured = PackedDate::unpack(protocol::readU16(data + DATE_OFFSET));
    design.cycleCount = protocol::readU16(data + CYCLES_OFFSET);
    return design;
}

bool decodeSwitchState(const uint8_t* frame) {
    return (frame[protocol::HEADER_SIZE] & protocol::SWITCH_STATE_BIT) != 0;
}

} // namespace livedata
