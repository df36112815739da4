/*
 * Queues one full read cycle, EEPROM blocks first.
 */
#include "monitor/read_cycle.h"

#include "link/serial_port_manager.h"

namespace readcycle {

// Adding or dropping a request here means adjusting REQUEST_COUNT, since readAll announces that
// number as the size of the transfer.
void queueRequests(SerialPortManager& link, uint8_t address) {
    for (uint16_t offset : eeprommap::READ_CYCLE_BLOCKS)
        link.ReadEeprom(address, offset);
    link.ReadVol1_12(address);
    link.ReadVol13_24(address);
    link.ReadVol25_32(address);
    link.ReadCapacitor(address);
    link.ReadVersion(address);
    link.ReadZhIc(address);
    link.ReadCurrentBa(address);
    link.SetBalance(address, protocol::SWITCH_QUERY);
    link.SetHeat(address, protocol::SWITCH_QUERY);
}

} // namespace readcycle
