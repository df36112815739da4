/*
 * Starts single and cyclic reads and writes the resulting cells into the history.
 */
#include "app/uidemo01.h"

#include "history/record_model.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/read_cycle.h"

#include <QTimer>

void UIDemo01::readAll() {
    // The row comes first, because the cells of the replies go into the newest row.
    records->addRow();
    readcycle::queueRequests(*manager, static_cast<uint8_t>(batteryAddress));
    beginTransfer(readcycle::REQUEST_COUNT);
}

void UIDemo01::readOnce() {
    stopReading();
    opMode = MODE_SINGLE_READ;
    setControlsEnabled(false);
    readAll();
}

void UIDemo01::startCyclicRead() {
    stopReading();
    opMode = MODE_CYCLIC_READ;
    // The timer takes milliseconds and first fires after a whole interval, hence the direct
    // readAll() below.
    pollTimer->start(settingsstore::pollSeconds(ConnectionSettings::load()) * 1000);
    setControlsEnabled(false);
    readAll();
}

void UIDemo01::setRecordCell(int column, const QString& text) {
    records->setRecordCell(column, text);
}

void UIDemo01::writeRecordCells(const recordcells::RecordCells& cells) {
    for (const recordcells::RecordCell& cell : cells)
        setRecordCell(cell.column, cell.text);
}
