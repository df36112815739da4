/*
 * Reduces cell voltages to a highest and a lowest, then builds table rows marked against that
 * summary. Counts are clamped to 0..MAX_CELLS before they index the cells.
 */
#include "monitor/cell_summary.h"

#include "params/eeprom_map.h"

#include <algorithm>

namespace cellsummary {

namespace {

int clampedCount(int n) {
    return std::clamp(n, 0, livedata::MAX_CELLS);
}

} // namespace

int seriesCellCount(const uint8_t* eepromImage) {
    return eepromImage[eeprommap::SECONDARY_SERIES] + eepromImage[eeprommap::MAIN_SERIES];
}

int shownCellCount(int seriesCount) {
    return clampedCount(seriesCount);
}

Summary summarize(const livedata::CellVoltages& cells, int n) {
    Summary summary;
    n = clampedCount(n);
    // With no cells the summary keeps its default values.
    if (n == 0)
        return summary;
    const auto [lowest, highest] = std::minmax_element(cells.begin(), cells.begin() + n);
    summary.highest = *highest;
    summary.lowest = *lowest;
    return summary;
}

QVector<TableRow> tableRows(const livedata::CellVoltages& cells, int n, const Summary& summary,
                            uint32_t balanceMask) {
    n = clampedCount(n);
    QVector<TableRow> rows(n);
    for (int i = 0; i < n; ++i) {
        TableRow& row = rows[i];
        row.number = i + 1;
        row.millivolts = cells[i];
        // Ties share a mark, and Highest is tested first, so equal cells all become Highest.
        if (row.millivolts == summary.highest)
            row.mark = Mark::Highest;
        else if (row.millivolts == summary.lowest)
            row.mark = Mark::Lowest;
        // Bit i belongs to cell i + 1: a mask of 5 marks cells 1 and 3.
        row.balancing = (balanceMask >> i) & 1U;
    }
    return rows;
}

} // namespace cellsummary
