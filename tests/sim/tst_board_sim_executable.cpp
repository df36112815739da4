#include "frame_checks.h"
#include "params/eeprom_file.h"
#include "sim/board_process.h"
#include "slave_end.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int START_MS = 30000;
constexpr int QUIET_MS = 300;
constexpr int ARRIVAL_MS = 5000;

QByteArray versionRequest(uint8_t address) {
    return protocol::buildFrame(address, CMD_READ_VERSION, QByteArray(1, '\0'));
}

} // namespace

class TestBoardSimExecutable : public QObject {
    Q_OBJECT

private slots:
    void answersOnItsAddress_data();
    void answersOnItsAddress();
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
    QTest::newRow("--address 23, asked at 0x16") << QStringList{"--address", "23"} << 0x16 << false;
    QTest::newRow("--fault silent") << QStringList{"--fault", "silent"} << 0x16 << false;
    QTest::newRow("--pace --verbose") << QStringList{"--pace", "--verbose"} << 0x16 << true;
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
    const QByteArray reply = wire.readBytes(answered ? ARRIVAL_MS : QUIET_MS, 24);
    if (answered)
        QCOMPARE(replyFault(reply, static_cast<uint8_t>(address), CMD_READ_VERSION), QString());
    else
        QCOMPARE(reply, QByteArray());

    sim.child().terminate();
    QVERIFY(sim.child().waitForFinished(START_MS));
    QCOMPARE(sim.child().exitStatus(), QProcess::NormalExit);
    QCOMPARE(sim.child().exitCode(), 0);
}

void TestBoardSimExecutable::startsFromTheGivenEeprom() {
    QTemporaryDir dir;
    uint8_t image[protocol::EEPROM_SIZE];
    for (int i = 0; i < protocol::EEPROM_SIZE; ++i)
        image[i] = static_cast<uint8_t>(i * 13);
    const QString file = dir.filePath("board.eeprom");
    QVERIFY(EepromFile::save(file, image));
    BoardProcess sim({"--eeprom", file});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    SlaveEnd wire;
    QVERIFY(wire.open(sim.portPath()));
    QVERIFY(wire.write(protocol::buildFrame(0x16, CMD_READ_EEPROM, QByteArray::fromHex("5001"))));
    const QByteArray reply = wire.readBytes(ARRIVAL_MS, 24);
    QCOMPARE(replyFault(reply, 0x16, CMD_READ_EEPROM), QString());
    QCOMPARE(dataOf(reply), QByteArray(reinterpret_cast<const char*>(image) + 0x150, 16));
}

void TestBoardSimExecutable::refusesBadOptions_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("address outside the bus") << QStringList{"--address", "0x20"};
    QTest::newRow("unknown fault") << QStringList{"--fault", "lose"};
    QTest::newRow("missing eeprom file") << QStringList{"--eeprom", "/nonexistent/board.eeprom"};
    QTest::newRow("ota status too large") << QStringList{"--ota-status", "256"};
}

void TestBoardSimExecutable::refusesBadOptions() {
    QFETCH(QStringList, arguments);
    QProcess process;
    process.start(qEnvironmentVariable("KELVANE_BIN_DIR") + "/kelvane-board-sim", arguments);
    QVERIFY(process.waitForFinished(START_MS));
    QCOMPARE(process.exitCode(), 2);
    QVERIFY(process.readAllStandardOutput().isEmpty());
    QVERIFY(!process.readAllStandardError().isEmpty());
}

QTEST_GUILESS_MAIN(TestBoardSimExecutable)
#include "tst_board_sim_executable.moc"
