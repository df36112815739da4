#include "session/console_job.h"

#include "link/serial_port_manager.h"
#include "session/board_session.h"

void ConsoleSendJob::start(BoardSession& session) {
    const bool sent = session.link().WriteRaw(bytes);
    session.finishJob(sent ? JobResult{} : JobResult{JobResult::PortClosed, {}});
}
