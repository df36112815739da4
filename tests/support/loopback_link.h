#pragma once

#include "link/serial_port_manager.h"
#include "session/board_job.h"
#include "session/board_session.h"
#include "sim/loopback_transport.h"

#include <QStringList>
#include <memory>

// A link on a loopback line to the simulated board in this process.
namespace loopback {

// The board at the other end of the link's line.
LoopbackTransport& board(SerialPortManager& link);
// Adds the faults, given as kelvane-board-sim's --fault texts; false when one does not parse.
bool addFaults(SerialPortManager& link, const QStringList& faults);
// Has the link read the board's replies as a session's link does.
void readReplies(SerialPortManager& link);
bool open(SerialPortManager& link, const SerialParameters& parameters = SerialParameters());

} // namespace loopback

// A board session on an open loopback line to the simulated board in this process, its replies
// read as the window's are, the board committing the faults given as kelvane-board-sim's --fault
// texts.
class LoopbackSession {
public:
    static constexpr int JOB_TIMEOUT_MS = 30000;

    explicit LoopbackSession(const QStringList& faults = {});

    // Whether every fault parsed and the line opened.
    bool isReady() const { return ready; }
    LoopbackTransport& board() { return loopback::board(session.link()); }
    SerialPortManager& link() { return session.link(); }
    // Starts the job and waits for its end; Refused when the session does not take it or it does
    // not end in time.
    JobResult run(BoardJob& job);

    BoardSession session{std::make_unique<LoopbackTransport>()};

private:
    bool ready = false;
};
