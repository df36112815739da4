#pragma once

#include "monitor/live_data.h"

#include <QJsonObject>
#include <QString>

// What Home Assistant shows of a board's protections: whether any protection of the flag table is
// set, and the set ones in English words, comma separated. A cell protection names the cell the
// board's own voltages point to: the highest cell for an overvoltage, the lowest for an
// undervoltage (the first of equal ones); the flags themselves carry no cell. The charge and
// discharge FET bits of the protection bytes are set while the MOSFET is switched on: they are
// the MOSFETs' state, not protections.
namespace problemtext {

// The text when no protection is set.
inline const char* const NONE_SET = "ok";

bool isTripped(const livedata::PackState& pack);
// cellCount: the cells that count, those of the board's series counts (at most MAX_CELLS).
QString text(const livedata::PackState& pack, const livedata::CellVoltages& cells, int cellCount);
// {"tripped": bool, "text": text()}, as the bridge adds it to a board's state.
QJsonObject toJson(const livedata::PackState& pack, const livedata::CellVoltages& cells, int cellCount);

} // namespace problemtext
