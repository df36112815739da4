// kelvane-cli scan against the simulated board at one address and against a line nobody answers.

#include "support/cli_process.h"
#include "support/pty_pair.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

class CliScan : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void findsTheBoardAtItsAddress_data();
    void findsTheBoardAtItsAddress();
    void emptyBusListsNone();
    void addressWithOnlyDamagedAnswersIsNamed();
};

void CliScan::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
}

void CliScan::findsTheBoardAtItsAddress_data() {
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("first address") << "0x16" << QStringList();
    QTest::newRow("a middle one") << "0x1a" << QStringList();
    QTest::newRow("last address") << "0x1e" << QStringList();
    // A damaged answer is no silence: the board gets the resends any board gets.
    QTest::newRow("the first reply of each command damaged")
        << "0x16" << QStringList{"--fault", "first-bad-sum"};
}

void CliScan::findsTheBoardAtItsAddress() {
    QFETCH(QString, address);
    QFETCH(QStringList, faults);
    SimProcess sim(QStringList{"--address", address} + faults);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const CliRun run = runCli({"--port", sim.portPath(), "scan", "--json"});
    QCOMPARE(run.exitCode, 0);
    const QJsonArray boards = QJsonDocument::fromJson(run.out.toUtf8()).array();
    QCOMPARE(boards.size(), 1);
    const QJsonObject board = boards.first().toObject();
    QCOMPARE(board.value("address").toString(), address);
    QCOMPARE(board.value("version").toString(), QString("KLV-BMS-2.3.1"));
    QVERIFY(!board.value("serialNumber").toString().isEmpty());
    QVERIFY(board.value("seriesCount").toInt() > 0);

    const CliRun text = runCli({"--port", sim.portPath(), "scan"});
    QCOMPARE(text.outLines().size(), 1);
    QVERIFY2(text.outLines().first().startsWith(address + "  KLV-BMS-2.3.1"), qPrintable(text.out));
}

// Each address is asked once: a line nobody answers costs one reply timeout per address.
void CliScan::emptyBusListsNone() {
    PtyPair nobody;
    QVERIFY(nobody.isValid());
    const CliRun run = runCli({"--port", nobody.slavePath(), "scan", "--json"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QString("[]"));
}

// A board on another baud rate or behind a bad line sends frames that never pass their checks: the
// scan finds no board, and says where something answered.
void CliScan::addressWithOnlyDamagedAnswersIsNamed() {
    SimProcess sim({"--fault", "corrupt", "--seed", "3"});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const CliRun run = runCli({"--port", sim.portPath(), "scan", "--json"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.out.trimmed(), QString("[]"));
    QCOMPARE(run.err,
             QString("kelvane-cli: 1 address answered only with damaged frames (0x16): check the baud "
                     "rate and the line\n"));
}

QTEST_GUILESS_MAIN(CliScan)
#include "tst_cli_scan.moc"
