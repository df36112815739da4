#include "session/parameter_jobs.h"

#include "link/serial_port_manager.h"
#include "monitor/op_mode.h"
#include "session/board_session.h"

namespace {

bool isStoredBlock(const Reply& reply) {
    return reply.command == CMD_READ_EEPROM && reply.eepromOffset != Reply::NO_OFFSET;
}

// A block answered with the wrong length ends its request without reaching the image.
JobResult allBlocksResult(int answered, const char* what) {
    if (answered == bulkwrite::BLOCKS)
        return {};
    return {JobResult::Refused, QStringLiteral("the board %1 only %2 of %3 blocks")
                                    .arg(QLatin1String(what))
                                    .arg(answered)
                                    .arg(bulkwrite::BLOCKS)};
}

} // namespace

void ParameterReadJob::start(BoardSession& session) {
    bulkwrite::queueBlockReads(session.link(), session.address());
    session.sendBatch(MODE_PARAM_READ, bulkwrite::BLOCKS);
}

void ParameterReadJob::takeReply(BoardSession&, const Reply& reply) {
    if (isStoredBlock(reply))
        ++blocks;
}

void ParameterReadJob::batchDrained(BoardSession& session) {
    session.finishJob(allBlocksResult(blocks, "answered"));
}

void FieldWriteJob::start(BoardSession& session) {
    session.link().WriteEeprom(session.address(), offset, static_cast<uint8_t>(bytes.size()),
                               reinterpret_cast<const uint8_t*>(bytes.constData()));
    session.sendBatch(MODE_WRITE, 1);
}

void FieldWriteJob::takeReply(BoardSession& session, const Reply& reply) {
    if (reply.command != CMD_WRITE_EEPROM || acknowledged)
        return;
    acknowledged = true;
    session.image().storeWritten(offset, bytes);
}

void FieldWriteJob::batchDrained(BoardSession& session) {
    if (acknowledged)
        session.finishJob({});
    else
        session.finishJob({JobResult::Refused, QStringLiteral("the board did not acknowledge the write")});
}

void ParameterWriteJob::start(BoardSession& session) {
    sendStage(session, Stage::BackingUp);
}

void ParameterWriteJob::sendStage(BoardSession& session, Stage next) {
    stage = next;
    answered = 0;
    if (stage == Stage::Writing)
        bulkwrite::queueBlockWrites(session.link(), session.address(), sent.data());
    else
        bulkwrite::queueBlockReads(session.link(), session.address());
    session.sendBatch(MODE_PARAM_WRITE, bulkwrite::BLOCKS);
}

void ParameterWriteJob::takeReply(BoardSession&, const Reply& reply) {
    if (stage == Stage::Writing ? reply.command == CMD_WRITE_EEPROM : isStoredBlock(reply))
        ++answered;
}

void ParameterWriteJob::batchDrained(BoardSession& session) {
    const JobResult blocks = allBlocksResult(answered, stage == Stage::Writing ? "acknowledged" : "answered");
    if (!blocks.ok()) {
        session.finishJob(blocks);
        return;
    }
    switch (stage) {
    case Stage::BackingUp:
        afterBackupRead(session);
        return;
    case Stage::Writing:
        sendStage(session, Stage::Verifying);
        return;
    case Stage::Verifying:
        break;
    }
    left = bulkwrite::compare(sent.data(), session.image().bytes());
    if (left.isEmpty())
        session.finishJob({});
    else
        session.finishJob({JobResult::Refused, QStringLiteral("the board does not hold what was written")});
}

void ParameterWriteJob::afterBackupRead(BoardSession& session) {
    backedUp = saveBackup(session.image().bytes());
    if (!backedUp.saved()) {
        session.finishJob({JobResult::Refused,
                           QStringLiteral("cannot save a backup of the board's parameters (%1); nothing "
                                          "was written")
                               .arg(backedUp.error)});
        return;
    }
    sendStage(session, Stage::Writing);
}
