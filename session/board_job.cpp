/*
 * Gives jobs default reactions and lets a job end only once: the first result is kept and
 * announced.
 */
#include "session/board_job.h"

#include "session/board_session.h"

void BoardJob::takeReply(BoardSession&, const Reply&) {}

void BoardJob::batchFailed(BoardSession& session, JobResult::Status why) {
    session.finishJob({why, {}});
}

void BoardJob::end(const JobResult& result) {
    if (ended)
        return;
    ended = true;
    outcome = result;
    emit finished(result);
}
