#pragma once

#include "link/serial_port_manager.h"
#include "sim/loopback_transport.h"

#include <QStringList>

// A link on a loopback line to the simulated board in this process.
namespace loopback {

// The board at the other end of the link's line.
LoopbackTransport& board(SerialPortManager& link);
// Adds the faults, given as kelvane-board-sim's --fault texts; false when one does not parse.
bool addFaults(SerialPortManager& link, const QStringList& faults);
// Has the link read the board's replies as the window's link does.
void readReplies(SerialPortManager& link);
bool open(SerialPortManager& link, const SerialParameters& parameters = SerialParameters());

} // namespace loopback
