/*
 * Reads a board's parameter EEPROM whole, changes a short stretch of it, or writes a full image
 * with a backup and a check. Each job queues its requests on the session's link, then hands the
 * session a batch with their count. takeReply() keeps track of the replies, and batchDrained()
 * sends the next stage or finishes the job. Both writing jobs copy the session's image as they
 * start, before their own reads, to put its host bytes back later.
 */
#include "session/parameter_jobs.h"

#include "link/serial_port_manager.h"
#include "params/eeprom_map.h"
#include "session/board_session.h"

#include <algorithm>

using namespace protocol;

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

// Per byte of the stretch, the bits the edit leaves as they are: those it gives the same value in
// an image of all zeros and in one of all ones are its own.
QByteArray carriedBits(const ImageEdit& edit, int offset, int width) {
    // Switching bit 3 on turns 0x00 into 0x08 and leaves 0xFF as it is; 0x08 ^ 0xFF is 0xF7, so
    // all bits but bit 3 are carried. This works for edits that give their bits fixed values, not
    // for one that computes them from other bits.
    bulkwrite::Image zeros{};
    bulkwrite::Image ones{};
    ones.fill(0xFF);
    edit(zeros.data());
    edit(ones.data());
    QByteArray carried(width, '\0');
    for (int i = 0; i < width; ++i)
        carried[i] = static_cast<char>(zeros[offset + i] ^ ones[offset + i]);
    return carried;
}

// The blocks that hold a stretch, each read at an offset that keeps it inside the image. Returns
// how many were queued.
int queueStretchReads(BoardSession& session, int offset, int width) {
    int blocks = 0;
    for (int start = offset; start < offset + width; start += EEPROM_BLOCK_SIZE) {
        // A start too near the end of the image is pulled back until a full block fits; that block
        // runs to the image's last byte and so still covers the start.
        const int at = std::min(start, EEPROM_SIZE - EEPROM_BLOCK_SIZE);
        session.link().ReadEeprom(session.address(), static_cast<uint16_t>(at));
        ++blocks;
    }
    return blocks;
}

} // namespace

void ParameterReadJob::start(BoardSession& session) {
    bulkwrite::queueBlockReads(session.link(), session.address());
    session.sendBatch(BatchPurpose::ParameterRead, bulkwrite::BLOCKS);
}

void ParameterReadJob::takeReply(BoardSession&, const Reply& reply) {
    if (isStoredBlock(reply))
        ++blocks;
}

void ParameterReadJob::batchDrained(BoardSession& session) {
    session.finishJob(allBlocksResult(blocks, "answered"));
}

FieldWriteJob::FieldWriteJob(int offset, int width, ImageEdit edit, ReadBack readBack)
    : offset(offset), width(width), edit(std::move(edit)), readBack(readBack) {}

FieldWriteJob* FieldWriteJob::switchBit(int bit, bool on) {
    // bit runs from 0 to 7: from 8 up the cast leaves a mask of 0 and the edit changes nothing.
    const auto mask = static_cast<uint8_t>(1u << bit);
    return new FieldWriteJob(
        eeprommap::SWITCH_FLAGS, 1,
        [mask, on](uint8_t* image) {
            uint8_t& flags = image[eeprommap::SWITCH_FLAGS];
            flags = static_cast<uint8_t>(on ? flags | mask : flags & ~mask);
        },
        ReadBack::Yes);
}

void FieldWriteJob::start(BoardSession& session) {
    // Taken before any read, since write() needs the host bytes as they were before the board's
    // replies came in.
    heldBefore = session.image();
    carried = carriedBits(edit, offset, width);
    if (carriesOverUnreadBytes(session))
        readFirst(session);
    else
        write(session);
}

bool FieldWriteJob::carriesOverUnreadBytes(const BoardSession& session) const {
    for (int i = 0; i < width; ++i)
        if (carried.at(i) != 0 && !session.image().isFromBoard(offset + i, 1))
            return true;
    return false;
}

// The bytes read before the write are not shown: the batch is not a parameter read.
void FieldWriteJob::readFirst(BoardSession& session) {
    stage = Stage::ReadingFirst;
    const int blocks = queueStretchReads(session, offset, width);
    session.sendBatch(BatchPurpose::Write, blocks);
}

void FieldWriteJob::write(BoardSession& session) {
    stage = Stage::Writing;
    bulkwrite::Image image = session.image().copy();
    edit(image.data());
    bytes = QByteArray(reinterpret_cast<const char*>(image.data()) + offset, width);
    // The copy to be written is made before the host bytes go back, so the bits it carries over
    // are the board's and not the host's.
    session.image().restoreHostBytes(heldBefore);
    session.link().WriteEeprom(session.address(), static_cast<uint16_t>(offset), static_cast<uint8_t>(width),
                               image.data() + offset);
    if (readBack == ReadBack::No) {
        session.sendBatch(BatchPurpose::Write, 1);
        return;
    }
    // The write and its read-back go out as one batch; only what the board kept is shown.
    const int blocks = queueStretchReads(session, offset, width);
    // The count takes in the write itself: a stretch read back in two blocks makes a batch of 3.
    session.sendBatch(BatchPurpose::ParameterRead, 1 + blocks);
}

void FieldWriteJob::takeReply(BoardSession& session, const Reply& reply) {
    if (stage != Stage::Writing || reply.command != CMD_WRITE_EEPROM || acknowledged)
        return;
    acknowledged = true;
    session.image().storeWritten(offset, bytes);
}

void FieldWriteJob::batchDrained(BoardSession& session) {
    switch (stage) {
    case Stage::ReadingFirst:
        // The check from start() again, now that the reads are over: a carried byte still not from
        // the board stops the job before any write. Otherwise write() sends a second batch, and
        // this method runs once more in the Writing stage.
        if (carriesOverUnreadBytes(session)) {
            session.finishJob(
                {JobResult::Refused, QStringLiteral("the board did not send the bytes the write "
                                                    "keeps; nothing was written")});
            return;
        }
        write(session);
        return;
    case Stage::Writing:
        if (acknowledged)
            session.finishJob({});
        else
            session.finishJob(
                {JobResult::Refused, QStringLiteral("the board did not acknowledge the write")});
        return;
    }
}

ImageEdit ParameterWriteJob::replacingWith(const bulkwrite::Image& image) {
    return [image](uint8_t* onto) { std::copy(image.cbegin(), image.cend(), onto); };
}

void ParameterWriteJob::start(BoardSession& session) {
    hostLayer = session.image();
    sendStage(session, Stage::BackingUp);
}

void ParameterWriteJob::sendStage(BoardSession& session, Stage next) {
    stage = next;
    answered = 0;
    if (stage == Stage::Writing)
        bulkwrite::queueBlockWrites(session.link(), session.address(), sent.data());
    else
        bulkwrite::queueBlockReads(session.link(), session.address());
    session.sendBatch(BatchPurpose::ParameterWrite, bulkwrite::BLOCKS);
}

void ParameterWriteJob::takeReply(BoardSession&, const Reply& reply) {
    if (stage == Stage::Writing ? reply.command == CMD_WRITE_EEPROM : isStoredBlock(reply))
        ++answered;
}

void ParameterWriteJob::batchDrained(BoardSession& session) {
    // A stage even one block short ends the job here, so an incomplete backup read never reaches
    // saveBackup and no write follows it.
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
    // Saved before the host bytes and the edit are laid over a copy, so the backup holds the
    // board's values and not the new ones.
    backedUp = saveBackup(session.image().bytes());
    if (!backedUp.saved()) {
        session.finishJob({JobResult::Refused,
                           QStringLiteral("cannot save a backup of the board's parameters (%1); nothing "
                                          "was written")
                               .arg(backedUp.error)});
        return;
    }
    sent = session.image().copy();
    // Later layers win: where the board has 0x10 and the host 0x20, 0x20 is sent, unless the edit
    // sets 0x30. sent must be complete before sendStage(), which queues the writes from it.
    hostLayer.overlayHostBytes(sent.data());
    edit(sent.data());
    session.image().restoreHostBytes(hostLayer);
    sendStage(session, Stage::Writing);
}
