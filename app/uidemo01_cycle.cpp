#include "app/uidemo01.h"

#include "history/record_model.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/batch_runner.h"
#include "monitor/read_cycle.h"

void UIDemo01::readAll() {
    records->addRow();
    readcycle::queueRequests(*manager, static_cast<uint8_t>(batteryAddress));
    beginTransfer(readcycle::REQUEST_COUNT);
}

void UIDemo01::readOnce() {
    batches->prepareSingleRead();
    readAll();
}

void UIDemo01::startCyclicRead() {
    batches->prepareCyclicRead(settingsstore::pollSeconds(ConnectionSettings::load()));
    readAll();
}

void UIDemo01::setRecordCell(int column, const QString& text) {
    records->setRecordCell(column, text);
}

void UIDemo01::writeRecordCells(const recordcells::RecordCells& cells) {
    for (const recordcells::RecordCell& cell : cells)
        setRecordCell(cell.column, cell.text);
}
