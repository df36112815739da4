/*
 * Runs the simulator as a child process and talks to it over its pseudo-terminal. BoardProcess
 * starts the program with the given options and supplies the port path; SlaveEnd opens that path,
 * writes a request and collects the reply, which replyFault(), dataOf() and fieldInBlock() then
 * take apart. refusesBadOptions() starts the program directly, since there it has to end by
 * itself.
 */
#include "frame_checks.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "sim/board_process.h"
#include "slave_end.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int START_MS = 30000;
// Silence can only be shown by waiting, so an unanswered row spends this time in full. The 5000 ms
// for an arrival is just a limit, as readBytes() stops once enough bytes are in.
constexpr int QUIET_MS = 300;
constexpr int ARRIVAL_MS = 5000;

const QStringList BUS_OF_THREE = {"--address", "0x16,0x17,0x18"};

QByteArray versionRequest(uint8_t address) {
    return protocol::buildFrame(address, CMD_READ_VERSION, QByteArray(1, '\0'));
}

// The EEPROM block that starts with the field.
QByteArray blockRequest(uint8_t address, const char* key) {
    // The block begins at the field itself and need not be aligned to 16. The key must exist,
    // because the result of the lookup is used unchecked.
    QByteArray offset(2, '\0');
    protocol::writeU16(reinterpret_cast<uint8_t*>(offset.data()), eeprommap::fieldByKey(key)->offset);
    return protocol::buildFrame(address, CMD_READ_EEPROM, offset);
}

// The field's value in a block read from its own offset.
QString fieldInBlock(const char* key, const QByteArray& block) {
    const eeprommap::Field& field = *eeprommap::fieldByKey(key);
    // The codec is given a whole image and the field, so the block is put back at its offset in an
    // otherwise zero image. The field has to fit into the 16 bytes of the block.
    uint8_t image[protocol::EEPROM_SIZE] = {};
    std::copy(block.begin(), block.end(), image + field.offset);
    return fieldcodec::displayText(field, image);
}

} // namespace

class TestBoardSimExecutable : public QObject {
    Q_OBJECT

private slots:
    void answersOnItsAddress_data();
    void answersOnItsAddress();
    void eachBoardOfABusHasItsOwnParameters_data();
    void eachBoardOfABusHasItsOwnParameters();
    void startsFromTheGivenEeprom();
    void refusesBadOptions_data();
    void refusesBadOptions();
};

void TestBoardSimExecutable::answersOnItsAddress_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("address");
    QTest::addColumn<bool>("answered");
    QTest::newRow("default address") << QStringList() << 0x16 << true;
    QTest::newRow("another address") << QStringList() << 0x17 << false;
    QTest::newRow("--address 0x17") << QStringList{"--address", "0x17"} << 0x17 << true;
    // 23 is 0x17 in decimal, so a request to 0x16 must meet silence.
    QTest::newRow("--address 23, asked at 0x16") << QStringList{"--address", "23"} << 0x16 << false;
    QTest::newRow("--fault silent") << QStringList{"--fault", "silent"} << 0x16 << false;
    QTest::newRow("--pace --verbose") << QStringList{"--pace", "--verbose"} << 0x16 << true;
    QTest::newRow("bus, first board") << BUS_OF_THREE << 0x16 << true;
    QTest::newRow("bus, last board") << BUS_OF_THREE << 0x18 << true;
    QTest::newRow("bus, an address no board has") << BUS_OF_THREE << 0x19 << false;
    QTest::newRow("bus, --fault silent")
        << QStringList{"--address", "22,0x1E", "--fault", "silent"} << 0x1E << false;
}

void TestBoardSimExecutable::answersOnItsAddress() {
    QFETCH(QStringList, arguments);
    QFETCH(int, address);
    QFETCH(bool, answered);
    BoardProcess sim(arguments);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    SlaveEnd wire;
    QVERIFY2(wire.open(sim.portPath()), qPrintable(sim.portPath()));
    QVERIFY(wire.write(versionRequest(static_cast<uint8_t>(address))));
    // 24 bytes are a whole version reply: 8 of frame and 16 of data.
    const QByteArray reply = wire.readBytes(answered ? ARRIVAL_MS : QUIET_MS, 24);
    if (answered)
        QCOMPARE(replyFault(reply, static_cast<uint8_t>(address), CMD_READ_VERSION), QString());
    else
        QCOMPARE(reply, QByteArray());

    // The simulator must act on the termination request and leave with code 0; a process killed by
    // the signal would be reported as a crash.
    sim.child().terminate();
    QVERIFY(sim.child().waitForFinished(START_MS));
    QCOMPARE(sim.child().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.child().exitCode(), 0);
}

// Each board of the bus answers from its own address with its own serial number and series count.
void TestBoardSimExecutable::eachBoardOfABusHasItsOwnParameters_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("serialNumber");
    QTest::addColumn<QString>("seriesCount");
    QTest::newRow("0x16") << 0x16 << "KV0016"
                          << "16";
    QTest::newRow("0x17") << 0x17 << "KV0017"
                          << "8";
    QTest::newRow("0x18") << 0x18 << "KV0018"
                          << "32";
}

void TestBoardSimExecutable::eachBoardOfABusHasItsOwnParameters() {
    QFETCH(int, address);
    QFETCH(QString, serialNumber);
    QFETCH(QString, seriesCount);
    BoardProcess sim(BUS_OF_THREE);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    SlaveEnd wire;
    QVERIFY(wire.open(sim.portPath()));
    const auto board = static_cast<uint8_t>(address);
    const int replySize = protocol::FRAME_OVERHEAD + protocol::EEPROM_BLOCK_SIZE;
    const QStringList keys = {"serial_number", "main_series"};
    QStringList values;
    for (const QString& key : keys) {
        // The reply to one key is awaited before the next request goes out, so the two cannot mix
        // in one read.
        QVERIFY(wire.write(blockRequest(board, qPrintable(key))));
        const QByteArray reply = wire.readBytes(ARRIVAL_MS, replySize);
        QCOMPARE(replyFault(reply, board, CMD_READ_EEPROM), QString());
        values << fieldInBlock(qPrintable(key), dataOf(reply));
    }
    QCOMPARE(values, QStringList({serialNumber, seriesCount}));
}

void TestBoardSimExecutable::startsFromTheGivenEeprom() {
    QTemporaryDir dir;
    uint8_t image[protocol::EEPROM_SIZE];
    // 13 is odd, so the values repeat only after 256 bytes and a block from a nearby wrong offset
    // does not match. At 0x150, 336 * 13 = 4368 leaves 0x10.
    for (int i = 0; i < protocol::EEPROM_SIZE; ++i)
        image[i] = static_cast<uint8_t>(i * 13);
    const QString file = dir.filePath("board.eeprom");
    QVERIFY(EepromFile::save(file, image));
    BoardProcess sim({"--eeprom", file});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    SlaveEnd wire;
    QVERIFY(wire.open(sim.portPath()));
    // The data is offset 0x0150, low byte first.
    QVERIFY(wire.write(protocol::buildFrame(0x16, CMD_READ_EEPROM, QByteArray::fromHex("5001"))));
    const QByteArray reply = wire.readBytes(ARRIVAL_MS, 24);
    QCOMPARE(replyFault(reply, 0x16, CMD_READ_EEPROM), QString());
    QCOMPARE(dataOf(reply), QByteArray(reinterpret_cast<const char*>(image) + 0x150, 16));
}

void TestBoardSimExecutable::refusesBadOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("address outside the bus") << QStringList{"--address", "0x20"};
    QTest::newRow("one of the addresses outside the bus") << QStringList{"--address", "0x16,0x15"};
    // 22 is 0x16 in decimal, so a repeated address has to be found by value, not by spelling.
    QTest::newRow("an address twice") << QStringList{"--address", "0x16,22"};
    QTest::newRow("an empty address") << QStringList{"--address", "0x16,"};
    QTest::newRow("--eeprom-out on a bus")
        << QStringList{"--address", "0x16,0x17", "--eeprom-out", "x.eeprom"};
    QTest::newRow("unknown fault") << QStringList{"--fault", "lose"};
    QTest::newRow("missing eeprom file") << QStringList{"--eeprom", "/nonexistent/board.eeprom"};
    // One more than a status byte can hold.
    QTest::newRow("ota status too large") << QStringList{"--ota-status", "256"};
    QTest::newRow("--snapshot on a bus") << QStringList{"--address", "0x16,0x17", "--snapshot", "board.json"};
    QTest::newRow("--snapshot with --eeprom")
        << QStringList{"--eeprom", "board.eeprom", "--snapshot", "board.json"};
    QTest::newRow("missing snapshot") << QStringList{"--snapshot", "/nonexistent/board.json"};
}

void TestBoardSimExecutable::refusesBadOptions() {
    QFETCH(QStringList, arguments);
    QProcess process;
    // KELVANE_BIN_DIR must name the program's directory, or nothing starts and the wait below
    // fails. If the options were accepted, the simulator would go on running and the wait would
    // fail after 30 s.
    process.start(qEnvironmentVariable("KELVANE_BIN_DIR") + "/kelvane-board-sim", arguments);
    QVERIFY(process.waitForFinished(START_MS));
    QCOMPARE(process.exitCode(), 2);
    // The reason belongs on standard error; standard output must stay empty when no port is
    // opened.
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!process.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestBoardSimExecutable)
#include "tst_board_sim_executable.moc"
