/*
 * Takes one calibration through an optional read, the write and an optional check. `stage` says
 * what the incoming replies belong to, and each drained batch moves the job on or ends it. The new
 * coefficient is computed from the session's image and live values; the job's own snapshots serve
 * to judge whether each read cycle was complete.
 */
#include "session/calibration_job.h"

#include "link/serial_port_manager.h"
#include "session/board_session.h"
#include "session/read_cycle_job.h"

void CalibrationJob::start(BoardSession& session) {
    if (!steps.readFirst) {
        write(session);
        return;
    }
    stage = Stage::ReadingBefore;
    session.sendReadCycle();
}

void CalibrationJob::takeReply(BoardSession&, const Reply& reply) {
    switch (stage) {
    case Stage::ReadingBefore:
        before.take(reply);
        return;
    case Stage::Writing:
        // Once seen, the acknowledgement stays, whatever other replies the batch brings.
        acknowledged = acknowledged || reply.command == CMD_WRITE_EEPROM;
        return;
    case Stage::ReadingAfter:
        after.take(reply);
        return;
    }
}

void CalibrationJob::batchDrained(BoardSession& session) {
    switch (stage) {
    case Stage::ReadingBefore: {
        const JobResult cycle = completeCycleResult(before);
        if (cycle.ok())
            write(session);
        else
            session.finishJob(cycle);
        return;
    }
    case Stage::Writing:
        afterWrite(session);
        return;
    case Stage::ReadingAfter:
        checkKept(session);
        return;
    }
}

// The coefficient and the reading a calibration scales must both be the board's.
bool CalibrationJob::hasBoardValues(const BoardSession& session) const {
    // This channel needs no earlier coefficient or reading, so it may be written without a read.
    if (request.channel == calibration::Channel::ClearOffset)
        return true;
    return session.image().isFromBoard(calibration::fieldOffset(request), calibration::fieldWidth(request)) &&
           session.live().hasAnswered(calibration::readingCommand(request));
}

void CalibrationJob::write(BoardSession& session) {
    if (!hasBoardValues(session)) {
        refuse(session, Refusal::NeedsBoardValues,
               QStringLiteral(
                   "read the board first: a calibration computes from its readings and coefficients"));
        return;
    }
    const uint8_t* image = session.image().bytes();
    // Both are taken before the write, because storeWritten() later replaces the old coefficient
    // in the image.
    coefficientWas = calibration::coefficient(request, image);
    readingWas = calibration::reading(request, session.live());
    planned = calibration::plan(request, image, session.live());
    // No bytes means the plan refused. Any outcome other than OutOfRange is reported as
    // ZeroReading, with the plan's own message.
    if (planned.bytes.isEmpty()) {
        refuse(session,
               planned.outcome == calibration::Outcome::OutOfRange ? Refusal::OutOfRange
                                                                   : Refusal::ZeroReading,
               planned.refusal);
        return;
    }
    stage = Stage::Writing;
    session.link().WriteEeprom(session.address(), planned.offset, static_cast<uint8_t>(planned.bytes.size()),
                               reinterpret_cast<const uint8_t*>(planned.bytes.constData()));
    session.sendBatch(BatchPurpose::Write, 1);
}

void CalibrationJob::afterWrite(BoardSession& session) {
    if (!acknowledged) {
        session.finishJob({JobResult::Refused, QStringLiteral("the board did not acknowledge the write")});
        return;
    }
    // A second calibration of the channel starts from what this one wrote.
    session.image().storeWritten(planned.offset, planned.bytes);
    if (!steps.readAfter) {
        session.finishJob({});
        return;
    }
    stage = Stage::ReadingAfter;
    session.sendReadCycle();
}

// The image now holds what the board read back, not what was sent.
void CalibrationJob::checkKept(BoardSession& session) {
    const JobResult cycle = completeCycleResult(after);
    // An incomplete cycle must end the job before the comparison: the image could still hold the
    // bytes afterWrite() stored and would match them without the board's word.
    if (!cycle.ok()) {
        session.finishJob(cycle);
        return;
    }
    const QByteArray kept = session.image().range(planned.offset, planned.bytes.size());
    if (kept == planned.bytes) {
        session.finishJob({});
        return;
    }
    // Bytes are shown in hex: with 03 E8 planned at offset 12 and 03 E7 read back, the message
    // reads "the board kept 03e7 at offset 12 instead of 03e8".
    refuse(session, Refusal::NotKept,
           QStringLiteral("the board kept %1 at offset %2 instead of %3")
               .arg(QString::fromLatin1(kept.toHex()))
               .arg(planned.offset)
               .arg(QString::fromLatin1(planned.bytes.toHex())));
}

void CalibrationJob::refuse(BoardSession& session, Refusal why, const QString& message) {
    refused = why;
    session.finishJob({JobResult::Refused, message});
}
