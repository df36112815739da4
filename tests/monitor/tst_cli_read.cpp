// kelvane-cli read against the simulated board. The simulator runs with --verbose and tells every
// reply it sent; the printed values must be the ones in those replies.

#include "link/protocol.h"
#include "monitor/read_cycle.h"
#include "sim/board_process.h"
#include "support/cli_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <memory>

namespace {

// Declared ahead because TalkativeSim::lastReply() uses it before its definition.
QByteArray dataOf(const QByteArray& frame);

// kelvane-board-sim with its exchange log on stderr kept for the test.
class TalkativeSim {
public:
    // Starts the simulator at once, so the port path can be asked for right after construction;
    // the tests check that it is not empty before they go on.
    explicit TalkativeSim(const QStringList& arguments = {}) : sim(QStringList{"--verbose"} + arguments) {
        sim.start();
    }

    QString portPath() const { return sim.portPath(); }

    // The data of the last reply the simulator sent to a request of this command and data, once it
    // has logged `requests` exchanges.
    QByteArray lastReply(uint8_t command, const QByteArray& requestData = QByteArray(),
                         int requests = readcycle::REQUEST_COUNT) {
        // The log arrives from another process, so it is read after the line with the wanted
        // exchange number has appeared.
        sim.waitForLine(QStringLiteral("#%1 rx").arg(requests));
        // Group 1 is the request and group 2 the reply, both in hex. A line without reply bytes
        // does not match and is skipped below.
        static const QRegularExpression exchange("^#\\d+ rx ([0-9a-f]+) tx ([0-9a-f]+)");
        QByteArray found;
        for (const QString& line : sim.errorOutput().split('\n')) {
            const QRegularExpressionMatch match = exchange.match(line);
            if (!match.hasMatch())
                continue;
            const QByteArray request = QByteArray::fromHex(match.captured(1).toLatin1());
            const QByteArray reply = QByteArray::fromHex(match.captured(2).toLatin1());
            if (static_cast<uint8_t>(reply.at(2)) != command)
                continue;
            // Commands such as the EEPROM read are sent several times per cycle with different
            // data; the request data tells these apart. Empty data accepts any request of the
            // command.
            if (!requestData.isEmpty() && dataOf(request) != requestData)
                continue;
            // Overwritten by each later match, so the latest reply remains. Without a match the
            // result is an empty array.
            found = dataOf(reply);
        }
        return found;
    }

private:
    BoardProcess sim;
};

// Gives an empty object for broken JSON and for JSON that is not an object, so callers need just
// one check.
QJsonObject parseObject(const QString& line) {
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(line.toUtf8(), &error);
    return error.error == QJsonParseError::NoError && document.isObject() ? document.object() : QJsonObject();
}

QByteArray dataOf(const QByteArray& frame) {
    // Byte 3 holds the data length. The cast keeps lengths from 128 up positive, and taking
    // exactly that many bytes after the header leaves out the frame's tail.
    return frame.mid(protocol::HEADER_SIZE, static_cast<uint8_t>(frame.at(3)));
}

// Runs `read --every PERIOD` until it has printed `lines` lines, then sends it `signal`.
CliRun readEveryUntil(const QString& port, const QString& period, int lines, int signal) {
    QProcess cli;
    cli.start(cliPath(), {"--port", port, "read", "--every", period});
    CliRun run;
    if (!cli.waitForStarted())
        return run;
    QByteArray out;
    // Each poll moves the new output into `out`, since readAllStandardOutput() empties the process
    // buffer. If the lines do not come within 60 s the process is killed, which shows up as exit
    // code -1.
    if (QTest::qWaitFor([&] { return (out += cli.readAllStandardOutput()).count('\n') >= lines; }, 60000))
        ::kill(static_cast<pid_t>(cli.processId()), signal);
    else
        cli.kill();
    cli.waitForFinished(10000);
    // A process ended by a signal it does not handle counts as a crash and gives -1. An exit code
    // of 0 therefore shows that the CLI caught the signal and finished by itself.
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = QString::fromUtf8(out + cli.readAllStandardOutput());
    run.err = QString::fromUtf8(cli.readAllStandardError());
    return run;
}

// The offset counts bytes, not values, and nothing checks it: two bytes from there must lie within
// the data.
uint16_t u16(const QByteArray& data, int offset) {
    return protocol::readU16(reinterpret_cast<const uint8_t*>(data.constData()) + offset);
}

// As u16(), but four bytes must be there. Signed values are cast by the caller.
uint32_t u32(const QByteArray& data, int offset) {
    return protocol::readU32(reinterpret_cast<const uint8_t*>(data.constData()) + offset);
}

} // namespace

// Each test runs the real CLI against a simulator process of its own and judges it from outside,
// by standard output, standard error and exit code.
class CliRead : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void printsWhatTheBoardReported();
    void everyRepeatsUntilInterrupted_data();
    void everyRepeatsUntilInterrupted();
    void failures_data();
    void failures();
    void failedCycleIsReportedAndTheNextOnesReadTheBoard_data();
    void failedCycleIsReportedAndTheNextOnesReadTheBoard();
    void lostPortIsOpenedAgainWhenItIsBack();
};

void CliRead::initTestCase() {
    // A skip in initTestCase() skips the whole class, so a build without the simulator does not
    // fail; a missing CLI does.
    if (!QFileInfo(SimProcess::binDir() + "/kelvane-board-sim").isExecutable())
        QSKIP("kelvane-board-sim is not built");
    QVERIFY(QFileInfo(cliPath()).isExecutable());
}

void CliRead::printsWhatTheBoardReported() {
    TalkativeSim sim;
    QVERIFY(!sim.portPath().isEmpty());
    const CliRun run = runCli({"--port", sim.portPath(), "read"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.err, QString());
    const QStringList lines = run.outLines();
    QCOMPARE(lines.size(), 1);
    // Indented JSON puts a space after the colon of each key and compact JSON does not, so ": "
    // must not occur in the line.
    QVERIFY2(!lines[0].contains(": "), "not compact");
    const QJsonObject values = parseObject(lines[0]);
    QVERIFY2(!values.isEmpty(), qPrintable(lines[0]));

    // The cell count: EEPROM bytes 28 and 29, in the block read from offset 16.
    const QByteArray block16 = sim.lastReply(CMD_READ_EEPROM, QByteArray::fromHex("1000"));
    QCOMPARE(block16.size(), 16);
    // The block starts at offset 16, so bytes 28 and 29 are at 12 and 13 in it. The pack's cell
    // count is the sum of the two.
    const int cellCount = static_cast<uint8_t>(block16.at(12)) + static_cast<uint8_t>(block16.at(13));
    // Collects all 32 voltages in cell order, 12 + 12 + 8 from three replies with two bytes per
    // cell. The CLI prints just the first cellCount of them.
    QVector<int> cells;
    for (int k = 0; k < 12; ++k)
        cells << u16(sim.lastReply(CMD_READ_VOL_1_12), 2 * k);
    for (int k = 0; k < 12; ++k)
        cells << u16(sim.lastReply(CMD_READ_VOL_13_24), 2 * k);
    for (int k = 0; k < 8; ++k)
        cells << u16(sim.lastReply(CMD_READ_VOL_25_32), 2 * k);
    // The balance mask follows the eight voltages of the last block, 8 * 2 = 16 bytes in. Bit i
    // belongs to cell i + 1.
    const uint32_t mask = u32(sim.lastReply(CMD_READ_VOL_25_32), 16);

    const QJsonArray printed = values["cells"].toArray();
    QVERIFY(cellCount > 0);
    QCOMPARE(printed.size(), cellCount);
    // The start values are the ends of the 16-bit range, so the first cell replaces or equals
    // both.
    int highest = 0;
    int lowest = 65535;
    for (int i = 0; i < printed.size(); ++i) {
        const QJsonObject cell = printed[i].toObject();
        QCOMPARE(cell["cell"].toInt(), i + 1);
        QCOMPARE(cell["mV"].toInt(), cells[i]);
        QCOMPARE(cell["balancing"].toBool(), bool((mask >> i) & 1));
        // Agreement with the log would also hold for a cell of 0 mV on both sides; the range rules
        // that out.
        QVERIFY2(cells[i] > 2500 && cells[i] < 3700, "not a plausible LiFePO4 cell");
        highest = std::max(highest, cells[i]);
        lowest = std::min(lowest, cells[i]);
    }
    QCOMPARE(values["highestMv"].toInt(), highest);
    QCOMPARE(values["lowestMv"].toInt(), lowest);
    QCOMPARE(values["differenceMv"].toInt(), highest - lowest);

    const QByteArray chip = sim.lastReply(CMD_READ_ZH_IC);
    const QJsonArray temperatures = values["temperaturesC"].toArray();
    QCOMPARE(temperatures.size(), 8);
    // The eight temperatures follow eight other bytes, one signed byte each. Without the int8_t
    // cast a byte of 0xFB would read as 251 instead of -5.
    for (int t = 0; t < 8; ++t)
        QCOMPARE(temperatures[t].toInt(), int(static_cast<int8_t>(chip.at(8 + t))));

    const QByteArray pack = sim.lastReply(CMD_READ_CURRENT_BA);
    // The current is the one signed value of this reply; the casts below keep the others unsigned.
    QCOMPARE(values["currentMa"].toInt(), static_cast<int32_t>(u32(pack, 0)));
    // Read through double because toInt() falls back to 0 for numbers above the int range, while a
    // double holds every 32-bit value exactly.
    QCOMPARE(qint64(values["packMv"].toDouble()), qint64(u32(pack, 4)));
    QCOMPARE(qint64(values["remainingMah"].toDouble()), qint64(u32(pack, 12)));
    QCOMPARE(values["soc"].toInt(), int(static_cast<uint8_t>(pack.at(20))));
    const QJsonObject flags = values["flags"].toObject();
    // In the order of the reply's flag bytes 16 to 19, since the loop index serves for both.
    const char* const keys[] = {"chargeProtection", "dischargeProtection", "chargeWarning",
                                "dischargeWarning"};
    for (int byte = 0; byte < 4; ++byte)
        QCOMPARE(flags[keys[byte]].toObject()["byte"].toInt(), int(static_cast<uint8_t>(pack.at(16 + byte))));
    // The simulated pack runs with both FETs on.
    QCOMPARE(flags["chargeProtection"].toObject()["set"].toArray(), QJsonArray{"充电FET"});

    const QByteArray design = sim.lastReply(CMD_READ_CAPACITOR);
    QCOMPARE(qint64(values["designCapacityMah"].toDouble()), qint64(u32(design, 0)));
    QCOMPARE(qint64(values["designMv"].toDouble()), qint64(u32(design, 4)));
    // A packed date: the day in bits 0 to 4, the month in bits 5 to 8 and the years since 1980
    // above them. Month and day are printed without leading zeros.
    const uint16_t date = u16(design, 20);
    QCOMPARE(values["date"].toString(),
             QString("%1-%2-%3").arg((date >> 9) + 1980).arg((date >> 5) & 15).arg(date & 31));
    QCOMPARE(values["cycleCount"].toInt(), int(u16(design, 22)));
    QCOMPARE(values["version"].toString(), QString("KLV-BMS-2.3.1"));
    // Bit 0x10 of the single data byte tells whether the switch is on; the balancing switch uses
    // the same bit.
    QCOMPARE(values["heatingOn"].toBool(), bool(sim.lastReply(CMD_HEAT_SWITCH).at(0) & 0x10));
    QCOMPARE(values["balancingOn"].toBool(), bool(sim.lastReply(CMD_BALANCE_SWITCH).at(0) & 0x10));
}

void CliRead::everyRepeatsUntilInterrupted_data() {
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
}

// Either signal is a normal way to end a repeated read: exit code 0 and nothing on standard error.
void CliRead::everyRepeatsUntilInterrupted() {
    QFETCH(int, signal);
    TalkativeSim sim;
    QVERIFY(!sim.portPath().isEmpty());
    const CliRun run = readEveryUntil(sim.portPath(), "0.2", 3, signal);
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.err, QString());
    QVERIFY(run.outLines().size() >= 3);
    // Also covers the last line, which must be whole although the signal may come at any point of
    // a cycle.
    for (const QString& line : run.outLines())
        QVERIFY2(parseObject(line)["cells"].toArray().size() > 0, qPrintable(line));
}

// A logger goes on: a cycle without replies, or one whose answers come after it gave up, is
// reported, and every cycle printed holds the board's 16 cells, also while answers owed by the
// failed cycle are still arriving.
void CliRead::failedCycleIsReportedAndTheNextOnesReadTheBoard_data() {
    // The numbers follow from the barrier and 20 requests per cycle: 1 + 20 = 21, so the second
    // cycle starts at 22. Its ninth request is number 30 and its fourteenth number 35. The first
    // row drops three requests in a row because the link repeats an unanswered one before it gives
    // up.
    QTest::addColumn<QStringList>("faults");
    // Request 1 is the barrier, 2 to 21 the first cycle; 22 is the first request of the second
    // cycle, 30 a block read and 35 the read of cells 25-32.
    QTest::newRow("first request unanswered")
        << QStringList{"--fault", "drop:n=22", "--fault", "drop:n=23", "--fault", "drop:n=24"};
    QTest::newRow("block read answered 3.5 s late") << QStringList{"--fault", "late:n=30,ms=3500"};
    QTest::newRow("cell read answered 3.5 s late") << QStringList{"--fault", "late:n=35,ms=3500"};
}

void CliRead::failedCycleIsReportedAndTheNextOnesReadTheBoard() {
    QFETCH(QStringList, faults);
    TalkativeSim sim(faults);
    QVERIFY(!sim.portPath().isEmpty());
    // Four lines with the second cycle failing means that cycles after the failure were read and
    // printed too.
    const CliRun run = readEveryUntil(sim.portPath(), "1", 4, SIGTERM);
    QCOMPARE(run.exitCode, 0);
    // An exact match: the failed cycle is reported once, and the later ones add nothing.
    QCOMPARE(run.err, QStringLiteral("kelvane-cli: no reply from the board\n"));
    for (const QString& line : run.outLines()) {
        const QJsonObject cycle = parseObject(line);
        QCOMPARE(cycle["cells"].toArray().size(), 16);
        // A voltage that is missing, or filled from a late answer to another request, would pull
        // the lowest value down, so this guards the contents as well as the number of cells.
        QVERIFY2(cycle["lowestMv"].toInt() > 2000, qPrintable(line));
    }
}

// Exit code 1 stands for trouble with the board or the port, 2 for a command line that is refused.
void CliRead::failures_data() {
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("err");
    QTest::newRow("silent board") << QStringList{"--fault", "silent"} << QStringList{"read"} << 1
                                  << "kelvane-cli: no reply from the board\n";
    QTest::newRow("board hangs up") << QStringList{"--fault", "hangup:n=5"} << QStringList{"read"} << 1
                                    << "kelvane-cli: lost the port %PORT%\n";
    QTest::newRow("period of 0") << QStringList() << QStringList{"read", "--every", "0"} << 2
                                 << "kelvane-cli: invalid period \"0\" (seconds above 0, at most 86400)\n";
    QTest::newRow("period not a number") << QStringList() << QStringList{"read", "--every", "often"} << 2
                                         << "kelvane-cli: invalid period \"often\" (seconds above 0, at most "
                                            "86400)\n";
    QTest::newRow("period for another command") << QStringList() << QStringList{"version", "--every", "1"}
                                                << 2 << "kelvane-cli: --every does not go with version\n";
    QTest::newRow("stray argument")
        << QStringList() << QStringList{"read", "now"} << 2
        << "kelvane-cli: usage: read [--every SECONDS] [--csv FILE] [--xlsx FILE]\n";
}

void CliRead::failures() {
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, err);
    TalkativeSim sim(simArguments);
    QVERIFY(!sim.portPath().isEmpty());
    const CliRun run = runCli(QStringList{"--port", sim.portPath()} + arguments);
    // The name of the pseudo-terminal is known only once the simulator runs, so the expected text
    // carries a placeholder for it.
    QCOMPARE(run.err, err.replace("%PORT%", sim.portPath()));
    // Nothing may reach standard output on failure, not even the values read before a hangup at
    // request 5.
    QCOMPARE(run.outLines(), QStringList());
    QCOMPARE(run.exitCode, exitCode);
}

// The board goes away and another one comes up under the same name: the run says so twice on
// stderr and goes on reading.
void CliRead::lostPortIsOpenedAgainWhenItIsBack() {
    QTemporaryDir dir;
    // A symbolic link gives the CLI a name that stays the same while the terminal behind it
    // changes.
    const QString name = dir.filePath("ttyKELVANE");
    // Request 30 falls into the second cycle, so one complete line is printed before the port is
    // lost. The pointer lets the test end this simulator halfway through.
    auto first = std::make_unique<TalkativeSim>(QStringList{"--fault", "hangup:n=30"});
    QVERIFY(QFile::link(first->portPath(), name));
    QProcess cli;
    cli.start(cliPath(), {"--port", name, "read", "--every", "0.1"});
    QVERIFY(cli.waitForStarted());
    QByteArray err;
    // The macro evaluates its condition again and again, and each read drains the process buffer,
    // so the text has to be accumulated for the exact comparison at the end.
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("lost the port"), 30000);
    first.reset();
    TalkativeSim second;
    // QFile::link() does not replace an existing name, so the old link has to go first.
    QVERIFY(QFile::remove(name));
    QVERIFY(QFile::link(second.portPath(), name));
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains("is back"), 30000);
    // Takes out what was printed up to now; a line that arrives after this was printed after the
    // port came back.
    const int linesBefore = cli.readAllStandardOutput().count('\n');
    QByteArray out;
    QTRY_VERIFY_WITH_TIMEOUT((out += cli.readAllStandardOutput()).count('\n') >= 1, 30000);
    // A result of 0 shows that the process was still there to receive the signal.
    QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
    QVERIFY(cli.waitForFinished(10000));
    QCOMPARE(cli.exitCode(), 0);
    err += cli.readAllStandardError();
    QCOMPARE(QString::fromUtf8(err), QStringLiteral("kelvane-cli: lost the port %1\n"
                                                    "kelvane-cli: the port %1 is back\n")
                                         .arg(name));
    QVERIFY(linesBefore >= 1);
    QVERIFY2(parseObject(QString::fromUtf8(out).split('\n').first())["cells"].toArray().size() > 0,
             out.constData());
}

QTEST_GUILESS_MAIN(CliRead)
#include "tst_cli_read.moc"
