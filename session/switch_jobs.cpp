/*
 * Sends one heating or balancing command, picked by which, and finishes as Done when that
 * single-request batch drains, without looking at the reply's content itself.
 */
#include "session/switch_jobs.h"

#include "link/serial_port_manager.h"
#include "monitor/switch_controls.h"
#include "params/eeprom_map.h"
#include "session/board_session.h"

void FunctionSwitchJob::start(BoardSession& session) {
    const uint8_t command = switchcontrols::commandByte(on);
    if (which == recordcells::Switch::Heating)
        session.link().SetHeat(session.address(), command);
    else
        session.link().SetBalance(session.address(), command);
    session.sendBatch(BatchPurpose::Write, 1);
}

void FunctionSwitchJob::batchDrained(BoardSession& session) {
    session.finishJob({});
}
