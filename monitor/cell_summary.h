#pragma once

#include "monitor/live_data.h"

#include <QVector>

// The cells that count (the pack's series cells) and what the battery page shows about them.
namespace cellsummary {

// EEPROM bytes holding the secondary and the main series counts of the pack.
constexpr int SECONDARY_SERIES_OFFSET = 28;
constexpr int MAIN_SERIES_OFFSET = 29;

// Sum of the two series counts of a 512-byte image, at most MAX_CELLS (the host keeps 32 cells).
int seriesCellCount(const uint8_t* eepromImage);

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
