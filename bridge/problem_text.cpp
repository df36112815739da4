/*
 * Turns the protection bits of a pack state into one flag and one line of English for the bridge.
 * isTripped() and text() walk the flag table with the same two tests, isProtection() and isSet(),
 * so the flag is true just when at least one entry goes into the text. Each set entry is matched
 * by its indicator string to its wording, and a cell protection is completed with a cell number
 * worked out from the voltages passed in. No state is kept between calls.
 */
#include "bridge/problem_text.h"

#include "monitor/flag_table.h"

#include <QStringList>
#include <algorithm>
#include <cstring>

namespace problemtext {

namespace {

enum class Cell { None, Highest, Lowest };

struct Wording {
    const char* indicator; // the flag table's indicator of the bit
    const char* words;
    Cell cell;
};

// Every protection of the flag table.
constexpr Wording WORDINGS[] = {
    {"cd1", "charge overcurrent", Cell::None},
    {"cd2", "charge overtemperature", Cell::None},
    {"cd3", "charge undertemperature", Cell::None},
    {"cd4", "cell overvoltage", Cell::Highest},
    {"cd5", "pack overvoltage", Cell::None},
    {"fd1", "discharge overcurrent", Cell::None},
    {"fd2", "discharge overtemperature", Cell::None},
    {"fd3", "discharge undertemperature", Cell::None},
    {"fd4", "cell undervoltage", Cell::Lowest},
    {"fd5", "pack undervoltage", Cell::None},
    {"fd6", "short circuit", Cell::None},
};

// Compares the strings' contents, not the pointers. The result points into the static table and
// stays valid; nullptr means the table has no words for the indicator.
const Wording* wordingOf(const flagtable::FlagEntry& entry) {
    const auto found =
        std::find_if(std::begin(WORDINGS), std::end(WORDINGS), [&entry](const Wording& wording) {
            return std::strcmp(wording.indicator, entry.indicator) == 0;
        });
    return found == std::end(WORDINGS) ? nullptr : found;
}

constexpr const char* MOSFET_STATES[] = {"cd8", "fd8"};

bool isProtection(const flagtable::FlagEntry& entry) {
    const bool mosfetState =
        std::any_of(std::begin(MOSFET_STATES), std::end(MOSFET_STATES),
                    [&entry](const char* indicator) { return std::strcmp(indicator, entry.indicator) == 0; });
    return (entry.byte == livedata::CHARGE_PROTECTION || entry.byte == livedata::DISCHARGE_PROTECTION) &&
           !mosfetState;
}

// Number from 1 of the first of the cells with the highest or the lowest voltage; 0 without cells.
int cellNumber(Cell which, const livedata::CellVoltages& cells, int cellCount) {
    const auto first = cells.begin();
    // A negative count gives an empty range and a count above MAX_CELLS is cut down to it, so the
    // search stays within the cells.
    const auto last = first + std::clamp(cellCount, 0, livedata::MAX_CELLS);
    if (first == last)
        return 0;
    // Both searches return the first of equal values: for 3300, 3350, 3350 the highest is cell 2,
    // the lowest cell 1.
    const auto found = which == Cell::Highest ? std::max_element(first, last) : std::min_element(first, last);
    return static_cast<int>(found - first) + 1;
}

QString words(const Wording& wording, const livedata::CellVoltages& cells, int cellCount) {
    const int cell = wording.cell == Cell::None ? 0 : cellNumber(wording.cell, cells, cellCount);
    const QString text = QLatin1String(wording.words);
    // 0 stands both for a wording without a cell and for a pack without cells; either way the
    // words go out without a number.
    return cell == 0 ? text : QStringLiteral("%1 (cell %2)").arg(text).arg(cell);
}

} // namespace

bool isTripped(const livedata::PackState& pack) {
    const QVector<flagtable::FlagEntry>& entries = flagtable::entries();
    return std::any_of(entries.begin(), entries.end(), [&pack](const flagtable::FlagEntry& entry) {
        return isProtection(entry) && flagtable::isSet(entry, pack);
    });
}

QString text(const livedata::PackState& pack, const livedata::CellVoltages& cells, int cellCount) {
    QStringList set;
    for (const flagtable::FlagEntry& entry : flagtable::entries()) {
        if (!isProtection(entry) || !flagtable::isSet(entry, pack))
            continue;
        const Wording* wording = wordingOf(entry);
        // An entry without wording falls back to the flag table's own text, so a set protection is
        // not dropped from the list.
        set << (wording ? words(*wording, cells, cellCount) : flagtable::text(entry));
    }
    return set.isEmpty() ? QLatin1String(NONE_SET) : set.join(QLatin1String(", "));
}

QJsonObject toJson(const livedata::PackState& pack, const livedata::CellVoltages& cells, int cellCount) {
    return {{"tripped", isTripped(pack)}, {"text", text(pack, cells, cellCount)}};
}

} // namespace problemtext
