/*
 * Turns a reading into one row of display texts by filling the structure of each board reply,
 * letting recordcells format it and placing the resulting cells by their column. Columns count
 * from 1 and list indexes from 0. The row starts as empty texts, so a column that no step writes
 * stays empty.
 */
#include "support/history_row_texts.h"

#include "history/history_columns.h"
#include "monitor/record_cells.h"

namespace hc = historycolumns;

namespace {

// The index operator does not grow a list, so texts must already reach the highest column that the
// cells name.
void place(QStringList& texts, const recordcells::RecordCells& cells) {
    for (const recordcells::RecordCell& cell : cells)
        texts[cell.column - 1] = cell.text;
}

} // namespace

QStringList historyRowTexts(const packhealth::PackReading& reading, int number, const QTime& started) {
    QStringList texts;
    for (int k = 0; k < hc::TEXTS_PER_ROW; ++k)
        texts << QString();
    texts[hc::NUMBER - 1] = QString::number(number);
    texts[hc::TIME - 1] = started.toString(QStringLiteral("hh:mm:ss"));

    livedata::PackState pack;
    pack.currentMilliamps = reading.currentMa;
    pack.packMillivolts = reading.packMv;
    // A negative charge becomes 0 here; without the limit, -1 would turn into 255 in eight bits.
    pack.soc = static_cast<uint8_t>(std::max(reading.soc, 0));
    place(texts, recordcells::packState(pack));
    livedata::DesignData design;
    design.designCapacityMah = reading.designCapacityMah;
    place(texts, recordcells::designData(design));
    livedata::ChipState chip;
    std::copy_n(reading.temperaturesC.begin(), reading.temperatureCount, chip.temperatures.begin());
    place(texts, recordcells::temperatures(chip));
    // The board sends all 32 cells, 0 mV beyond its series count.
    livedata::CellBlock block;
    for (int first = 0; first < livedata::MAX_CELLS; first += livedata::CELLS_PER_BLOCK) {
        block.firstCell = first;
        // With 32 cells in blocks of 12 the last block starts at 24 and holds 8; its other entries
        // still carry the previous block's values.
        block.count = std::min(livedata::CELLS_PER_BLOCK, livedata::MAX_CELLS - first);
        std::copy_n(reading.cellMv.begin() + first, block.count, block.millivolts.begin());
        place(texts, recordcells::cellVoltages(block));
    }
    return texts;
}
