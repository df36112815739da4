/*
 * Builds support snapshots from fixed values, so that a test can compare what it reads back with
 * what went in. The cycle number is the seed of every frame in that cycle, which ties each reply
 * to its cycle.
 */
#include "support/snapshot_fixture.h"

#include "support/image_bytes.h"

namespace snapshotfixture {

// A command of ANY_LENGTH gets one byte that depends only on whether seed is odd, so seeds 0 and 1
// differ but 0 and 2 do not.
QByteArray replyFrame(uint8_t command, int seed, uint8_t address) {
    const int length = protocol::requiredReplyLength(command);
    const QByteArray data = length == protocol::ANY_LENGTH
                                ? QByteArray(1, static_cast<char>(seed % 2 ? protocol::SWITCH_STATE_BIT : 0))
                                : imagebytes::pattern(length, 7 + command, seed);
    return protocol::buildFrame(address, command, data);
}

SupportSnapshot recordedSnapshot(int cycles) {
    SupportSnapshot snapshot;
    snapshot.taken = QDateTime(QDate(2026, 3, 1), QTime(10, 15, 30, 125));
    snapshot.settings.port = QStringLiteral("/dev/ttyUSB3");
    snapshot.settings.parameters.baudRate = 57600;
    snapshot.settings.parameters.parity = QSerialPort::EvenParity;
    snapshot.settings.intervalSeconds = 7;
    snapshot.settings.address = 0x17;
    snapshot.softwareVersion = QStringLiteral("KLV-TEST-9.9");
    snapshot.serialNumber = QStringLiteral("KV0017");
    QByteArray version(protocol::requiredReplyLength(CMD_READ_VERSION), '\0');
    // The first byte holds the text length, 12 here, and the text follows it. The replace swaps 12
    // bytes for 12, so the data keeps the required reply length with zeros behind the text.
    version[0] = static_cast<char>(snapshot.softwareVersion.size());
    version.replace(1, snapshot.softwareVersion.size(), snapshot.softwareVersion.toLatin1());
    snapshot.board.versionReply = protocol::buildFrame(protocol::DEFAULT_ADDRESS, CMD_READ_VERSION, version);
    snapshot.board.parameters = imagebytes::patternImage(13, 5);
    for (int number = 0; number < cycles; ++number) {
        RecordedCycle cycle;
        // Cycle 2 starts with an EEPROM block at 200, and each live reply follows at 200 plus its
        // command byte.
        cycle.append({100 * number, replyFrame(CMD_READ_EEPROM, number), 0x10});
        for (uint8_t command : supportsnapshot::RECORDED_LIVE_COMMANDS)
            cycle.append({100 * number + command, replyFrame(command, number), RecordedReply::NO_OFFSET});
        snapshot.board.cycles.append(cycle);
    }
    snapshot.logSource = QStringLiteral("log.txt");
    snapshot.logLines = QStringList{QStringLiteral("Info: (2026-03-01 10:15:29.000) first"),
                                    QStringLiteral("Debug: (2026-03-01 10:15:30.000) \"quoted\" \\ last")};
    return snapshot;
}

} // namespace snapshotfixture
