/*
 * Answers requests from the replies of a recorded board instead of from a simulated pack. The
 * constructor decodes the recorded frames into one table per read cycle; answer() then picks from
 * the current table, or returns nothing to leave the request to the board model. The position in
 * the recording, the last request and the switches the host has set carry over between calls.
 */
#include "sim/snapshot_replay.h"

#include "link/reply.h"

#include <algorithm>
#include <iterator>

namespace {

bool isRecordedLive(uint8_t command) {
    return std::find(std::begin(supportsnapshot::RECORDED_LIVE_COMMANDS),
                     std::end(supportsnapshot::RECORDED_LIVE_COMMANDS),
                     command) != std::end(supportsnapshot::RECORDED_LIVE_COMMANDS);
}

bool isSwitch(uint8_t command) {
    return command == CMD_BALANCE_SWITCH || command == CMD_HEAT_SWITCH;
}

} // namespace

SnapshotReplay::SnapshotReplay(const BoardRecord& board)
    : versionData(Reply::fromFrame(board.versionReply).payload()) {
    for (const RecordedCycle& cycle : board.cycles) {
        QHash<uint8_t, QByteArray> replies;
        for (const RecordedReply& reply : cycle) {
            // Replies to other commands are left out; if a command occurs twice in a cycle, the
            // later reply replaces the earlier.
            const Reply decoded = Reply::fromFrame(reply.frame);
            if (isRecordedLive(decoded.command))
                replies.insert(decoded.command, decoded.payload());
        }
        cycles.append(replies);
    }
}

std::optional<QByteArray> SnapshotReplay::answer(uint8_t command, const QByteArray& requestData) {
    const QByteArray request = QByteArray(1, static_cast<char>(command)) + requestData;
    const bool repeated = request == lastRequest;
    // Updated before any return, so a version read between two equal cell reads makes the second a
    // new request, not a repeat.
    lastRequest = request;
    if (command == CMD_READ_VERSION)
        return versionData;
    if (!isRecordedLive(command) || isSwitchedByHost(command, requestData))
        return std::nullopt;
    return recorded(command, repeated);
}

// Any byte other than on and off only asks for the state.
bool SnapshotReplay::isSwitchedByHost(uint8_t command, const QByteArray& requestData) {
    if (!isSwitch(command))
        return false;
    const auto request =
        static_cast<uint8_t>(requestData.isEmpty() ? protocol::SWITCH_QUERY : requestData[0]);
    if (request == protocol::SWITCH_ON || request == protocol::SWITCH_OFF)
        switchedByHost.insert(command);
    return switchedByHost.contains(command);
}

QByteArray SnapshotReplay::recorded(uint8_t command, bool repeated) {
    // With three cycles, new cell reads serve 0, 1, 2, 0. The first doesn't advance, and reads
    // before it also get cycle 0.
    if (command == CMD_READ_VOL_1_12 && !repeated) {
        if (begun)
            current = (current + 1) % cycles.size();
        begun = true;
    }
    return cycles.at(current).value(command);
}
