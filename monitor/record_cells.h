#pragma once

#include "history/cycle_row.h"
#include "monitor/live_data.h"

#include <QString>
#include <QVector>
#include <array>

struct Reply;

// The history cells that each decoded reply fills in the newest row.
namespace recordcells {

using RecordCell = HistoryCell;
using RecordCells = QVector<RecordCell>;

// The sensors whose temperatures the history's four temperature columns take: 1, 2, 5 and 6.
constexpr std::array<int, 4> RECORDED_SENSORS = {0, 1, 4, 5};

// One cell-voltage column per cell of the block.
RecordCells cellVoltages(const livedata::CellBlock& block);
// The four temperature columns take sensors 1, 2, 5 and 6.
RecordCells temperatures(const livedata::ChipState& state);
// Pack voltage, current, SOC, remaining capacity, charge state and, for every flag byte with a
// bit set, the text of its highest set bit.
RecordCells packState(const livedata::PackState& state);
// Full-charge (design) capacity and cycle count.
RecordCells designData(const livedata::DesignData& design);

enum class Switch { Heating, Balancing };
RecordCell switchState(Switch which, bool on);

// The cells of one reply of a read cycle, as the link hands it on (data bytes, or the frame for
// the switch commands); none for other commands.
RecordCells ofReply(const Reply& reply);

} // namespace recordcells
