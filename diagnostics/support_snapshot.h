#pragma once

#include "link/connection_settings.h"
#include "link/protocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

// One reply the session handed on while a snapshot was taken.
struct RecordedReply {
    qint64 ms = 0;    // since the snapshot began
    QByteArray frame; // the whole frame, as the link accepted it
    // For an EEPROM block: the offset its request asked for; NO_OFFSET otherwise.
    int eepromOffset = NO_OFFSET;

    static constexpr int NO_OFFSET = -1;
};

// Every reply of one read cycle, in the order they came.
using RecordedCycle = QVector<RecordedReply>;

// What a board told about itself: what a replay of it serves.
struct BoardRecord {
    QByteArray versionReply; // the whole frame
    std::array<uint8_t, protocol::EEPROM_SIZE> parameters{};
    QVector<RecordedCycle> cycles;
};

// The connection the snapshot was taken over.
struct SnapshotSettings {
    QString port;
    SerialParameters parameters;
    int intervalSeconds = 0;
    uint8_t address = protocol::DEFAULT_ADDRESS;
};

// Everything a service engineer sends about one board: when, over which connection, what the
// board said, and the end of the diagnostic log. It holds no secret: no access code or its hash,
// no password.
struct SupportSnapshot {
    QDateTime taken;
    SnapshotSettings settings;
    QString softwareVersion;
    QString serialNumber;
    BoardRecord board;
    QString logSource; // where the log lines come from
    QStringList logLines;
};

// The snapshot file: JSON, named by FORMAT and VERSION. What a replay serves (the version reply,
// the parameters, the read cycles' replies) is checked frame by frame when it is read; the rest is
// there for the engineer who reads it.
namespace supportsnapshot {

constexpr const char* FORMAT = "kelvane-support-snapshot";
constexpr int VERSION = 1;
constexpr int LOG_LINES = 500;

// The replies of a read cycle that a replay serves from the recording, in place of live values;
// every recorded cycle holds each of them.
constexpr uint8_t RECORDED_LIVE_COMMANDS[] = {
    CMD_READ_VOL_1_12,   CMD_READ_VOL_13_24, CMD_READ_VOL_25_32, CMD_READ_ZH_IC,
    CMD_READ_CURRENT_BA, CMD_READ_CAPACITOR, CMD_BALANCE_SWITCH, CMD_HEAT_SWITCH,
};

QByteArray toJson(const SupportSnapshot& snapshot);
// The board of a snapshot file's content; false, with one line saying what is wrong, for anything
// that is not a whole snapshot of this version.
bool parseBoard(const QByteArray& json, BoardRecord* board, QString* error);

} // namespace supportsnapshot
