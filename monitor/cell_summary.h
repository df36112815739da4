#pragma once

#include "monitor/live_data.h"

#include <QVector>

// The cells that count (the pack's series cells) and what the battery page shows about them.
namespace cellsummary {

// Sum of the two series counts of a 512-byte image, as the board keeps them.
int seriesCellCount(const uint8_t* eepromImage);
// The cells the host shows of a series count: at most MAX_CELLS (it keeps 32 cells).
int shownCellCount(int seriesCount);

struct Summary {
    uint16_t highest = 0;
    uint16_t lowest = 0;

    int difference() const { return highest - lowest; }
};

// Highest and lowest of the first n cells; both 0 when n is 0.
Summary summarize(const livedata::CellVoltages& cells, int n);

// Highest wins over lowest, so equal cells are all marked highest.
enum class Mark { Plain, Highest, Lowest };

struct TableRow {
    int number = 0; // from 1
    uint16_t millivolts = 0;
    Mark mark = Mark::Plain;
    bool balancing = false;
};

QVector<TableRow> tableRows(const livedata::CellVoltages& cells, int n, const Summary& summary,
                            uint32_t balanceMask);

} // namespace cellsummary
