/*
 * Gathers a support snapshot in three stages: version, all parameters, then read cycles one after
 * another. stage decides both how takeReply() files a reply and which after-method batchDrained()
 * calls; that method checks the stage and starts the next or finishes the job. A failed check ends
 * the job at once.
 */
#include "session/support_snapshot_job.h"

#include "link/serial_port_manager.h"
#include "monitor/live_data.h"
#include "params/bulk_write.h"
#include "session/board_session.h"
#include "session/read_cycle_job.h"

void SupportSnapshotJob::start(BoardSession& session) {
    taken = {};
    taken.taken = QDateTime::currentDateTime();
    // Started once for the whole job, so the times of the replies run on from one cycle to the
    // next.
    clock.start();
    stage = Stage::Version;
    session.link().ReadVersion(session.address());
    session.sendBatch(BatchPurpose::Read, 1);
}

void SupportSnapshotJob::takeReply(BoardSession&, const Reply& reply) {
    switch (stage) {
    case Stage::Version:
        if (reply.command == CMD_READ_VERSION) {
            taken.board.versionReply = reply.frame;
            taken.softwareVersion = livedata::decodeVersion(reply.data());
        }
        return;
    case Stage::Parameters:
        if (reply.command == CMD_READ_EEPROM && reply.eepromOffset != Reply::NO_OFFSET)
            ++blocks;
        return;
    case Stage::Cycles:
        cycle.take(reply);
        // last() needs the entry that readCycle() appends before it sends the cycle.
        taken.board.cycles.last().append({clock.elapsed(), reply.frame, reply.eepromOffset});
        return;
    }
}

void SupportSnapshotJob::batchDrained(BoardSession& session) {
    switch (stage) {
    case Stage::Version:
        afterVersion(session);
        return;
    case Stage::Parameters:
        afterParameters(session);
        return;
    case Stage::Cycles:
        afterCycle(session);
        return;
    }
}

void SupportSnapshotJob::afterVersion(BoardSession& session) {
    if (taken.board.versionReply.isEmpty()) {
        session.finishJob({JobResult::Refused, QStringLiteral("the board's version reply was malformed")});
        return;
    }
    readParameters(session);
}

void SupportSnapshotJob::readParameters(BoardSession& session) {
    stage = Stage::Parameters;
    blocks = 0;
    bulkwrite::queueBlockReads(session.link(), session.address());
    session.sendBatch(BatchPurpose::ParameterRead, bulkwrite::BLOCKS);
}

void SupportSnapshotJob::afterParameters(BoardSession& session) {
    if (blocks != bulkwrite::BLOCKS) {
        session.finishJob(
            {JobResult::Refused,
             QStringLiteral("the board answered only %1 of %2 blocks").arg(blocks).arg(bulkwrite::BLOCKS)});
        return;
    }
    // Copied before the first cycle, whose own EEPROM reads could otherwise change what is
    // recorded as the parameters.
    taken.board.parameters = session.image().copy();
    taken.serialNumber = boardIdentity(session.image().bytes()).serialNumber;
    readCycle(session);
}

void SupportSnapshotJob::readCycle(BoardSession& session) {
    stage = Stage::Cycles;
    cycle = {};
    taken.board.cycles.append(RecordedCycle());
    session.sendReadCycle();
}

void SupportSnapshotJob::afterCycle(BoardSession& session) {
    const JobResult complete = completeCycleResult(cycle);
    // The cycle just read is already in the list: with 10 wanted, the check after the ninth sees 9
    // and reads on, and after the tenth it sees 10 and finishes. The check comes after a cycle, so
    // even 0 wanted records one.
    if (!complete.ok())
        session.finishJob(complete);
    else if (taken.board.cycles.size() < wantedCycles)
        readCycle(session);
    else
        session.finishJob({});
}
