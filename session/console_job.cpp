/*
 * Sends the bytes once and ends without waiting for a reply.
 */
#include "session/console_job.h"

#include "session/board_session.h"

void ConsoleSendJob::start(BoardSession& session) {
    const bool sent = session.writeRaw(bytes);
    session.finishJob(sent ? JobResult{} : JobResult{JobResult::PortClosed, {}});
}
