#include "cli/eeprom_transfer.h"

#include "cli/link_session.h"
#include "params/bulk_write.h"

namespace eepromtransfer {

namespace {

// Runs what is queued; every one of the blocks must be answered by a reply of its command.
bool runBlocks(LinkSession& session, uint8_t command, QString& error) {
    int answered = 0;
    const LinkSession::Outcome outcome = session.run([&](uint8_t cmd, const uint8_t*) {
        if (cmd == command)
            ++answered;
    });
    if (outcome != LinkSession::Outcome::Done) {
        error = session.describe(outcome);
        return false;
    }
    // A block answered with the wrong length ends its request without reaching the image.
    if (answered < bulkwrite::BLOCKS) {
        error =
            QStringLiteral("the board answered only %1 of %2 blocks").arg(answered).arg(bulkwrite::BLOCKS);
        return false;
    }
    return true;
}

} // namespace

bool read(LinkSession& session, QString& error) {
    bulkwrite::queueBlockReads(session.link(), session.address());
    return runBlocks(session, CMD_READ_EEPROM, error);
}

bool write(LinkSession& session, const uint8_t* image, QString& error) {
    bulkwrite::queueBlockWrites(session.link(), session.address(), image);
    return runBlocks(session, CMD_WRITE_EEPROM, error);
}

} // namespace eepromtransfer
