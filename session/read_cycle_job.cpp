/*
 * Asks a board for a full read cycle, for its version alone, or for a sign that it is there along
 * with its identity blocks. The cycle and version jobs send one batch and judge it when it drains;
 * the probe sends a second batch once a version has come. completeCycleResult() is a free function
 * because the support snapshot judges its cycles by the same rule.
 */
#include "session/read_cycle_job.h"

#include "link/serial_port_manager.h"
#include "monitor/cell_summary.h"
#include "monitor/record_cells.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "session/board_session.h"

#include <QVector>

void ReadCycleJob::start(BoardSession& session) {
    cycle = {};
    started = QDateTime::currentDateTime();
    replies.clear();
    session.sendReadCycle();
}

void ReadCycleJob::takeReply(BoardSession&, const Reply& reply) {
    cycle.take(reply);
    replies.append(reply);
}

CycleRow ReadCycleJob::row() const {
    CycleRow row{started, {}};
    // Cells are made from the kept replies in the order they arrived, so a cycle that failed still
    // gives a row with what did come.
    for (const Reply& reply : replies)
        row.cells += recordcells::ofReply(reply);
    return row;
}

void ReadCycleJob::batchDrained(BoardSession& session) {
    session.finishJob(completeCycleResult(cycle));
}

JobResult completeCycleResult(const LiveSnapshot& cycle) {
    const QStringList absent = cycle.missing();
    if (absent.isEmpty())
        return {};
    return {JobResult::Refused,
            QStringLiteral("the board's replies were incomplete: ") + absent.join(QStringLiteral(", "))};
}

void VersionJob::start(BoardSession& session) {
    session.link().ReadVersion(session.address());
    session.sendBatch(BatchPurpose::Read, 1);
}

void VersionJob::takeReply(BoardSession&, const Reply& reply) {
    if (reply.command != CMD_READ_VERSION)
        return;
    version = livedata::decodeVersion(reply.data());
    answered = true;
}

void VersionJob::batchDrained(BoardSession& session) {
    if (answered)
        session.finishJob({});
    else
        session.finishJob({JobResult::Refused, QStringLiteral("the board's version reply was malformed")});
}

namespace {

constexpr const char* IDENTITY_FIELDS[] = {"serial_number", "secondary_series", "main_series"};

// The blocks that hold the identity fields, each once.
QVector<uint16_t> identityBlocks() {
    QVector<uint16_t> blocks;
    for (const char* key : IDENTITY_FIELDS) {
        const eeprommap::Field* field = eeprommap::fieldByKey(QLatin1String(key));
        // Integer division rounds the offset down to the start of its block: were a block 16
        // bytes, offset 37 would give 37 / 16 * 16 = 32. Fields that share a block then yield the
        // same number and are read once.
        const auto block =
            static_cast<uint16_t>(field->offset / protocol::EEPROM_BLOCK_SIZE * protocol::EEPROM_BLOCK_SIZE);
        if (!blocks.contains(block))
            blocks.append(block);
    }
    return blocks;
}

} // namespace

void ProbeJob::start(BoardSession& session) {
    session.link().ReadVersion(session.address());
    // One timeout is enough to call the address silent; the usual limit comes back before the
    // identity blocks are read.
    session.link().setTimeoutLimit(1);
    session.sendBatch(BatchPurpose::Read, 1);
}

void ProbeJob::takeReply(BoardSession&, const Reply& reply) {
    if (reply.command == CMD_READ_VERSION && !readingBlocks)
        version = livedata::decodeVersion(reply.data());
}

void ProbeJob::batchDrained(BoardSession& session) {
    // Runs once per batch. After the first, no version means NoReply and ends the probe; after the
    // second, version is already set, so the result is Done.
    if (readingBlocks || !version) {
        session.finishJob(version ? JobResult{} : JobResult{JobResult::NoReply, {}});
        return;
    }
    readingBlocks = true;
    session.link().setTimeoutLimit(SerialPortManager::MAX_TIMEOUTS);
    const QVector<uint16_t> blocks = identityBlocks();
    for (uint16_t block : blocks)
        session.link().ReadEeprom(session.address(), block);
    session.sendBatch(BatchPurpose::ParameterRead, blocks.size());
}

BoardIdentity boardIdentity(const uint8_t* image) {
    return {fieldcodec::text(*eeprommap::fieldByKey(QLatin1String("serial_number")), image),
            cellsummary::seriesCellCount(image)};
}
