// The board model serving a support snapshot: its recorded read cycles in turn, its version, and
// its parameters as a copy of its own.

#include "frame_checks.h"
#include "params/eeprom_map.h"
#include "sim/board_model.h"
#include "support/snapshot_fixture.h"

#include <QtTest>

namespace {

constexpr uint8_t BOARD = protocol::DEFAULT_ADDRESS;
constexpr int RECORDED_CYCLES = 3;

QByteArray request(uint8_t command, const QByteArray& data = QByteArray(1, '\0')) {
    return protocol::buildFrame(BOARD, command, data);
}

QByteArray blockRequest(int offset) {
    QByteArray data(2, '\0');
    protocol::writeU16(reinterpret_cast<uint8_t*>(data.data()), static_cast<uint16_t>(offset));
    return request(CMD_READ_EEPROM, data);
}

// The requests of a read cycle, in the order the host sends them.
QList<QByteArray> readCycleRequests() {
    QList<QByteArray> requests;
    for (uint16_t offset : eeprommap::READ_CYCLE_BLOCKS)
        requests << blockRequest(offset);
    for (uint8_t command : {CMD_READ_VOL_1_12, CMD_READ_VOL_13_24, CMD_READ_VOL_25_32, CMD_READ_CAPACITOR,
                            CMD_READ_VERSION, CMD_READ_ZH_IC, CMD_READ_CURRENT_BA})
        requests << request(command);
    requests << request(CMD_BALANCE_SWITCH, QByteArray(1, protocol::SWITCH_QUERY))
             << request(CMD_HEAT_SWITCH, QByteArray(1, protocol::SWITCH_QUERY));
    return requests;
}

QByteArray recordedReply(const RecordedCycle& cycle, uint8_t command) {
    for (const RecordedReply& reply : cycle) {
        if (static_cast<uint8_t>(reply.frame[2]) == command)
            return reply.frame;
    }
    return QByteArray();
}

struct ReplayBoard {
    ReplayBoard() : snapshot(snapshotfixture::recordedSnapshot(RECORDED_CYCLES)) {
        model.serveSnapshot(snapshot.board);
    }
    QByteArray ask(const QByteArray& frame) {
        const QList<Exchange> exchanges = model.receive(frame);
        return exchanges.isEmpty() ? QByteArray() : exchanges.first().reply;
    }
    QByteArray recorded(int cycle, uint8_t command) const {
        return recordedReply(snapshot.board.cycles.at(cycle), command);
    }

    SupportSnapshot snapshot;
    BoardModel model;
};

} // namespace

class SnapshotReplayTest : public QObject {
    Q_OBJECT
private slots:
    void servesTheRecordedCyclesInTurn();
    void aRequestAskedAgainGetsTheSameReply();
    void aLineCheckBeginsNoCycle_data();
    void aLineCheckBeginsNoCycle();
    void writesChangeTheServedParameters();
    void aSwitchTheHostTurnsIsTheBoardsOwn();
};

// Seven read cycles of a host: the three recorded ones, again from the first, byte for byte; the
// blocks from the snapshot's parameters.
void SnapshotReplayTest::servesTheRecordedCyclesInTurn() {
    ReplayBoard board;
    for (int read = 0; read < 7; ++read) {
        for (const QByteArray& frame : readCycleRequests()) {
            const QByteArray reply = board.ask(frame);
            const auto command = static_cast<uint8_t>(frame[2]);
            if (command == CMD_READ_EEPROM) {
                const int offset = protocol::readU16(reinterpret_cast<const uint8_t*>(frame.constData()) + 4);
                const QByteArray block(reinterpret_cast<const char*>(board.snapshot.board.parameters.data()) +
                                           offset,
                                       protocol::EEPROM_BLOCK_SIZE);
                QCOMPARE(dataOf(reply), block);
            } else if (command == CMD_READ_VERSION) {
                QCOMPARE(reply, board.snapshot.board.versionReply);
            } else {
                QVERIFY2(reply == board.recorded(read % RECORDED_CYCLES, command),
                         qPrintable(QString("read %1, %2").arg(read).arg(protocol::commandName(command))));
            }
        }
    }
}

// A reply lost on the line: the host writes the same request again and must get the same cycle's
// reply; the next command of the cycle still belongs to it.
void SnapshotReplayTest::aRequestAskedAgainGetsTheSameReply() {
    ReplayBoard board;
    QCOMPARE(board.ask(request(CMD_READ_VOL_1_12)), board.recorded(0, CMD_READ_VOL_1_12));
    QCOMPARE(board.ask(request(CMD_READ_VOL_1_12)), board.recorded(0, CMD_READ_VOL_1_12));
    QCOMPARE(board.ask(request(CMD_READ_VOL_13_24)), board.recorded(0, CMD_READ_VOL_13_24));
    QCOMPARE(board.ask(request(CMD_READ_CURRENT_BA)), board.recorded(0, CMD_READ_CURRENT_BA));
    QCOMPARE(board.ask(request(CMD_READ_VOL_1_12)), board.recorded(1, CMD_READ_VOL_1_12));
}

// The host checks the line with a live read (a program that opens the port to ask for the version
// checks it with the capacity read): that is no part of a cycle and moves none on.
void SnapshotReplayTest::aLineCheckBeginsNoCycle_data() {
    QTest::addColumn<uint8_t>("check");
    QTest::newRow("capacity, before the first cycle") << uint8_t(CMD_READ_CAPACITOR);
    QTest::newRow("chip state") << uint8_t(CMD_READ_ZH_IC);
    QTest::newRow("pack state") << uint8_t(CMD_READ_CURRENT_BA);
}

void SnapshotReplayTest::aLineCheckBeginsNoCycle() {
    QFETCH(uint8_t, check);
    ReplayBoard board;
    for (int read = 0; read < RECORDED_CYCLES + 1; ++read) {
        QCOMPARE(board.ask(request(check)), board.recorded(qMax(0, read - 1) % RECORDED_CYCLES, check));
        for (const QByteArray& frame : readCycleRequests()) {
            const auto command = static_cast<uint8_t>(frame[2]);
            if (command != CMD_READ_EEPROM && command != CMD_READ_VERSION)
                QCOMPARE(board.ask(frame), board.recorded(read % RECORDED_CYCLES, command));
        }
    }
}

void SnapshotReplayTest::writesChangeTheServedParameters() {
    ReplayBoard board;
    const auto* field = eeprommap::fieldByKey("serial_number");
    const QByteArray written("\x05NEW01", 6);
    QVERIFY(!board
                 .ask(request(CMD_WRITE_EEPROM, QByteArray(1, static_cast<char>(protocol::WRITE_GUARD)) +
                                                    QByteArray("\x38\x00", 2) + written))
                 .isEmpty());
    QCOMPARE(field->offset, 0x38);
    const QByteArray block = dataOf(board.ask(blockRequest(0x30)));
    QCOMPARE(block.mid(8, 6), written);
    QCOMPARE(board.snapshot.board.parameters[0x38],
             snapshotfixture::recordedSnapshot(1).board.parameters[0x38]);
}

// Turning the heating on is the board model's from then on; balancing stays as recorded.
void SnapshotReplayTest::aSwitchTheHostTurnsIsTheBoardsOwn() {
    ReplayBoard board;
    const QByteArray on(1, static_cast<char>(protocol::SWITCH_STATE_BIT));
    const QByteArray off(1, '\0');
    QCOMPARE(dataOf(board.ask(request(CMD_HEAT_SWITCH))), off);
    QCOMPARE(dataOf(board.ask(request(CMD_HEAT_SWITCH, QByteArray(1, protocol::SWITCH_ON)))), on);
    for (int read = 0; read < RECORDED_CYCLES; ++read) {
        for (const QByteArray& frame : readCycleRequests()) {
            const QByteArray reply = board.ask(frame);
            if (static_cast<uint8_t>(frame[2]) == CMD_HEAT_SWITCH)
                QCOMPARE(dataOf(reply), on);
            if (static_cast<uint8_t>(frame[2]) == CMD_BALANCE_SWITCH)
                QCOMPARE(reply, board.recorded(read % RECORDED_CYCLES, CMD_BALANCE_SWITCH));
        }
    }
}

QTEST_GUILESS_MAIN(SnapshotReplayTest)
#include "tst_snapshot_replay.moc"
