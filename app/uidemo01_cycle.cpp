#include "app/uidemo01.h"

#include "app/operation_status.h"
#include "history/record_model.h"
#include "session/board_session.h"
#include "session/port_choice.h"
#include "session/read_cycle_job.h"

// The history's row for the cycle begins when the session sends it.
void UIDemo01::readAll() {
    runJob(new ReadCycleJob);
}

void UIDemo01::readOnce() {
    session->cancel();
    operation->beginSingleRead();
    readAll();
}

void UIDemo01::startCyclicRead() {
    session->cancel();
    operation->beginCyclicRead(settingsstore::pollSeconds(ConnectionSettings::load()));
    readAll();
}

void UIDemo01::setRecordCell(int column, const QString& text) {
    records->setRecordCell(column, text);
}

void UIDemo01::writeRecordCells(const recordcells::RecordCells& cells) {
    for (const recordcells::RecordCell& cell : cells)
        setRecordCell(cell.column, cell.text);
}
