/*
 * Converts decoded replies into history cells, each a column number with its formatted text.
 * ofReply() runs a reply through the router into a small collector, whose overrides decode the
 * bytes and call the public builders below. The builders take decoded structs, so they can also be
 * used without a reply. Nothing is written to the history here; the caller applies the cells to a
 * row.
 */
#include "monitor/record_cells.h"

#include "history/history_columns.h"
#include "monitor/flag_table.h"
#include "monitor/reply_router.h"
#include "monitor/value_text.h"

namespace recordcells {

namespace hc = historycolumns;

namespace {

// The cells of the one reply that routeReply hands on.
class ReplyCells : public ReplyRoutes {
public:
    // Stays empty when the reply has nothing to record, as with the version or an EEPROM block.
    RecordCells cells;

    void vol1_12(const uint8_t* data) override { cells = cellVoltages(livedata::decodeVol1_12(data)); }
    void vol13_24(const uint8_t* data) override { cells = cellVoltages(livedata::decodeVol13_24(data)); }
    void vol25_32(const uint8_t* data) override {
        cells = cellVoltages(livedata::decodeVol25_32(data).cells);
    }
    void zhIc(const uint8_t* data) override { cells = temperatures(livedata::decodeZhIc(data)); }
    void version(const uint8_t*) override {}
    void currentBa(const uint8_t* data) override { cells = packState(livedata::decodeCurrentBa(data)); }
    void capacitor(const uint8_t* data) override { cells = designData(livedata::decodeCapacitor(data)); }
    void switchReply(Switch which, const uint8_t* frame) override {
        cells = {switchState(which, livedata::decodeSwitchState(frame))};
    }
};

} // namespace

// Columns follow the cell index: the block starting at cell 24 fills FIRST_CELL + 24 to FIRST_CELL
// + 31. The loop stops at count, as the array may have unused entries.
RecordCells cellVoltages(const livedata::CellBlock& block) {
    RecordCells cells;
    for (int k = 0; k < block.count; ++k)
        cells.append({hc::FIRST_CELL + block.firstCell + k, valuetext::volts(block.millivolts[k])});
    return cells;
}

// Columns are consecutive but sensors are not: i = 2 reads index 4, which is sensor 5. The
// assertion keeps the sensor list and the column count equal.
RecordCells temperatures(const livedata::ChipState& state) {
    static_assert(RECORDED_SENSORS.size() == hc::TEMPERATURE_COLUMNS);
    RecordCells cells;
    for (int i = 0; i < hc::TEMPERATURE_COLUMNS; ++i)
        cells.append(
            {hc::FIRST_TEMPERATURE + i, valuetext::celsius(state.temperatures[RECORDED_SENSORS[i]])});
    return cells;
}

RecordCells packState(const livedata::PackState& state) {
    RecordCells cells;
    for (int byte = 0; byte < livedata::FLAG_BYTES; ++byte) {
        const auto flagByte = static_cast<livedata::FlagByte>(byte);
        const auto set = flagtable::setFlags(flagByte, state.flags[byte]);
        // A byte without a known bit set adds no cell, so its column is left as it was. With bits
        // 0 and 3 of the discharge protection byte set, the text of bit 3 is taken, as the last
        // entry is the highest bit.
        if (!set.isEmpty())
            cells.append({flagtable::historyColumn(flagByte), flagtable::text(set.last())});
    }
    cells.append({hc::PACK_VOLTAGE, valuetext::volts(state.packMillivolts)});
    cells.append({hc::CURRENT, valuetext::amps(state.currentMilliamps)});
    cells.append({hc::SOC, valuetext::percent(state.soc)});
    cells.append({hc::REMAINING_CAPACITY, valuetext::milliampHours(state.remainingMah)});
    cells.append({hc::STATE, valuetext::chargeState(state.currentMilliamps)});
    return cells;
}

RecordCells designData(const livedata::DesignData& design) {
    return {
        {hc::FULL_CAPACITY, valuetext::milliampHours(design.designCapacityMah)},
        {hc::CYCLE_COUNT, QString::number(design.cycleCount)},
    };
}

RecordCell switchState(Switch which, bool on) {
    return {which == Switch::Heating ? hc::HEATING : hc::BALANCING, valuetext::onOff(on)};
}

// The router's result can be ignored: a command without a route leaves the collector empty.
RecordCells ofReply(const Reply& reply) {
    ReplyCells routes;
    routeReply(reply, routes);
    return routes.cells;
}

} // namespace recordcells
