// kelvane-cli calibrate against the simulated board held steady: the coefficient the board keeps,
// the reading that follows, the refusals and the usage errors.

#include "link/protocol.h"
#include "params/eeprom_file.h"
#include "sim/default_parameters.h"
#include "support/cli_process.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// The charge current of the simulated board unless a row asks for another. Steady readings let the
// value before a calibration be compared with the one after.
constexpr int STEADY_MA = 5000;

// EEPROM bytes written over the default parameters before the board starts.
using EepromChanges = QMap<int, uint8_t>;

// Text that is not JSON gives an empty object, whose fields read as 0 or an empty string, so a
// malformed line fails in the comparisons that follow instead of crashing.
QJsonObject parseObject(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

} // namespace

// Each data row starts its own board from an EEPROM file, runs the command line tool as a separate
// process and judges it by exit code, output and error text. What the board holds is then fetched
// with a second run of the tool, so a success or refusal is checked on the board and not just in
// what the tool reports.
class CliCalibrate : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void moveTheReadingToTheTrueValue_data();
    void moveTheReadingToTheTrueValue();
    void clearOffsetZeroesItsHighByte();
    void refusals_data();
    void refusals();
    void usageErrors_data();
    void usageErrors();

private:
    // The board starts from the default parameters with `changes` written over them.
    bool startBoard(const EepromChanges& changes = {}, int steadyMa = STEADY_MA);
    CliRun calibrate(const QStringList& arguments);
    QByteArray boardEeprom();

    // Holds the start image and the image read back. It lasts for the whole test object, and the
    // two files are overwritten from row to row.
    QTemporaryDir folder;
    std::unique_ptr<SimProcess> sim;
};

// A skip at this point skips the whole class, as no test here can do without the simulator. A
// missing command line tool is a failure instead.
void CliCalibrate::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    QVERIFY(QFileInfo(cliPath()).isExecutable());
    QVERIFY(folder.isValid());
}

// Stops the board after each row, so the next one starts from its own file and not from
// coefficients an earlier calibration left behind.
void CliCalibrate::cleanup() {
    sim.reset();
}

// Must run before calibrate() or boardEeprom(), which take the port from the running board. False
// means the file could not be saved or the board did not start.
bool CliCalibrate::startBoard(const EepromChanges& changes, int steadyMa) {
    uint8_t image[protocol::EEPROM_SIZE];
    defaultparameters::fill(image);
    // The keys are byte offsets and must lie below EEPROM_SIZE, as they index the array directly.
    // A 16-bit field takes two entries, low byte first.
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        image[it.key()] = it.value();
    const QString path = folder.filePath("start.eeprom");
    if (!EepromFile::save(path, image))
        return false;
    sim = std::make_unique<SimProcess>(QStringList{"--steady", QString::number(steadyMa), "--eeprom", path});
    return sim->start();
}

// The port comes ahead of the command and the row's arguments follow it, so a row can end with
// options of its own, as the one with --address does.
CliRun CliCalibrate::calibrate(const QStringList& arguments) {
    return runCli(QStringList{"--port", sim->portPath(), "calibrate"} + arguments);
}

// Returns an empty array when the tool fails or its file cannot be loaded.
QByteArray CliCalibrate::boardEeprom() {
    const QString path = folder.filePath("read.eeprom");
    const CliRun run = runCli({"--port", sim->portPath(), "read-eeprom", path});
    uint8_t image[protocol::EEPROM_SIZE] = {};
    if (run.exitCode != 0 || !EepromFile::load(path, image))
        return {};
    return QByteArray(reinterpret_cast<const char*>(image), protocol::EEPROM_SIZE);
}

// The offsets follow from the channel: cell 5 is at 0x11E + 2 * 4 = 0x126, cell 16 at 0x11E + 2 *
// 15 = 0x13C, and sensor 5 at 0xC0 + 4 = 0xC4.
void CliCalibrate::moveTheReadingToTheTrueValue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("tolerance");
    QTest::addColumn<int>("steadyMa");

    // A gain step is 1/4096 of the reading; a steady pack's sensors and current are exact.
    QTest::newRow("cell 5") << QStringList{"cell", "5", "3350"} << 0x126 << 2 << STEADY_MA;
    QTest::newRow("cell 16") << QStringList{"cell", "16", "3280"} << 0x13C << 2 << STEADY_MA;
    QTest::newRow("HNTC5") << QStringList{"temp", "5", "31"} << 0xC4 << 0 << STEADY_MA;
    // "--" ends the options, so -3 is taken as a value. The next row leaves it out and must work
    // as well: a negative number is not to be mistaken for an option.
    QTest::newRow("NTC1 below zero after --")
        << QStringList{"temp", "1", "--", "-3"} << 0xC0 << 0 << STEADY_MA;
    QTest::newRow("NTC3 below zero as typed") << QStringList{"temp", "3", "-5"} << 0xC2 << 0 << STEADY_MA;
    QTest::newRow("current") << QStringList{"current", "5500"} << 0xBA << 1 << STEADY_MA;
    QTest::newRow("current, other sign") << QStringList{"current", "--", "-4800"} << 0xBA << 1 << STEADY_MA;
    QTest::newRow("discharge current as typed") << QStringList{"current", "-12000"} << 0xBA << 3 << STEADY_MA;
    // Readings beyond 16 bits count whole; one step of a factor near 1000 moves them by 33 and 70 mA.
    QTest::newRow("current of 33 A") << QStringList{"current", "32000"} << 0xBA << 35 << 33000;
    QTest::newRow("current of 70 A") << QStringList{"current", "30000"} << 0xBA << 75 << 70000;
}

// The expected coefficient is worked out from the true value, reading and coefficient that the
// tool prints, so the rows need not know the board's defaults. The EEPROM is then read separately
// to confirm that the printed coefficient is the one stored.
void CliCalibrate::moveTheReadingToTheTrueValue() {
    QFETCH(QStringList, arguments);
    QFETCH(int, offset);
    QFETCH(int, tolerance);
    QFETCH(int, steadyMa);
    QVERIFY(startBoard({}, steadyMa));

    const CliRun run = calibrate(arguments);

    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.outLines().size(), 1);
    const QJsonObject result = parseObject(run.outLines().first());
    QCOMPARE(result["channel"].toString(), arguments.first());
    QCOMPARE(result["eepromOffset"].toInt(), offset);
    const int trueValue = result["trueValue"].toInt();
    const int before = result["readingBefore"].toInt();
    const int held = result["coefficientBefore"].toInt();
    int expected = 0;
    // The three formulas mirror the three kinds of field. The cell gain divides first and
    // truncates; the temperature correction adds the difference and keeps 8 bits, so -3 true, 20
    // read and 0 held give 233; the current factor multiplies first and drops the sign.
    if (arguments.first() == "cell")
        expected = static_cast<int>(static_cast<double>(trueValue) / before * held);
    else if (arguments.first() == "temp")
        expected = (trueValue - before + held) & 0xFF;
    else
        expected = static_cast<int>(std::abs(static_cast<double>(held) * trueValue / before));
    QCOMPARE(result["coefficientAfter"].toInt(), expected);
    const int after = result["readingAfter"].toInt();
    // The current keeps its sign; the true value's sign does not matter.
    const int target = arguments.first() == "current" ? std::abs(trueValue) : trueValue;
    QVERIFY2(std::abs(after - target) <= tolerance, qPrintable(run.out));

    const QByteArray eeprom = boardEeprom();
    QVERIFY(!eeprom.isEmpty());
    const auto* bytes = reinterpret_cast<const uint8_t*>(eeprom.constData());
    // A temperature correction is a single byte. Reading two there would mix in the next sensor's
    // correction.
    QCOMPARE(arguments.first() == "temp" ? int(bytes[offset]) : int(protocol::readU16(bytes + offset)),
             expected);
}

// The board adds the 16-bit offset at 184 to its current reading.
void CliCalibrate::clearOffsetZeroesItsHighByte() {
    QVERIFY(startBoard({{184, 0x05}, {185, 0x01}}));

    const CliRun run = calibrate({"clear-offset"});

    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    // value(0) gives an empty string if nothing was printed, where first() would need a line to be
    // there.
    const QJsonObject result = parseObject(run.outLines().value(0));
    QCOMPARE(result["eepromOffset"].toInt(), 185);
    // The coefficient is reported as the full 16-bit offset, although the EEPROM offset named is
    // that of its high byte.
    QCOMPARE(result["coefficientBefore"].toInt(), 0x105);
    QCOMPARE(result["coefficientAfter"].toInt(), 0x05);
    QCOMPARE(result["readingBefore"].toInt(), STEADY_MA + 0x105);
    QCOMPARE(result["readingAfter"].toInt(), STEADY_MA + 0x05);
}

// These arguments are well formed and pass the usage checks. The refusal comes from what the board
// reads, so a board has to be running with the changes in place.
void CliCalibrate::refusals_data() {
    QTest::addColumn<EepromChanges>("changes");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("reason");

    QTest::newRow("cell beyond the series count")
        << EepromChanges{} << QStringList{"cell", "20", "3300"}
        << "kelvane-cli: cell 20 reads 0 mV, it cannot be calibrated\n";
    // Gain 65000 on cell 1 reads about 16 times the true voltage, so the reading tops out.
    QTest::newRow("gain beyond 16 bits") << EepromChanges{{0x11E, 0xE8}, {0x11F, 0xFD}, {29, 16}}
                                         << QStringList{"cell", "1", "65535"} << "out of range";
    QTest::newRow("no current flows") << EepromChanges{{285, 0x00}} << QStringList{"current", "5000"}
                                      << "kelvane-cli: the current reads 0 mA, it cannot be calibrated\n";
}

void CliCalibrate::refusals() {
    QFETCH(EepromChanges, changes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QVERIFY(startBoard(changes));
    // Taken before the command, so that the image afterwards can be compared with it byte for
    // byte.
    const QByteArray eeprom = boardEeprom();

    const CliRun run = calibrate(arguments);

    // 1 means that the calibration was refused; a mistake in the arguments gives 2.
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    // Nothing goes to standard output on a refusal, so a script reading results does not find half
    // a record there.
    QCOMPARE(run.out, QString());
    QCOMPARE(boardEeprom(), eeprom);
}

// Each message is what follows "kelvane-cli: " at the start of the error text. Some rows give only
// its beginning, others run on to the line end.
void CliCalibrate::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    const QString usage = "usage: calibrate";
    QTest::newRow("nothing") << QStringList{} << usage;
    QTest::newRow("unknown channel") << QStringList{"pack", "5"} << usage;
    QTest::newRow("clear-offset with a value") << QStringList{"clear-offset", "0"} << usage;
    QTest::newRow("cell 0") << QStringList{"cell", "0", "3300"}
                            << "the cell must be an integer from 1 to 32, not \"0\"";
    QTest::newRow("cell 33") << QStringList{"cell", "33", "3300"}
                             << "the cell must be an integer from 1 to 32, not \"33\"";
    // 0 is refused here, whereas on the calibration page it stands for an empty input that keeps
    // the gain.
    QTest::newRow("0 mV") << QStringList{"cell", "5", "0"}
                          << "the true voltage in mV must be an integer from 1 to 65535, not \"0\"";
    QTest::newRow("too many mV")
        << QStringList{"cell", "5", "65536"}
        << "the true voltage in mV must be an integer from 1 to 65535, not \"65536\"";
    QTest::newRow("sensor 9") << QStringList{"temp", "9", "25"}
                              << "the sensor must be an integer from 1 to 8, not \"9\"";
    QTest::newRow("200 degrees")
        << QStringList{"temp", "1", "200"}
        << "the true temperature in ℃ must be an integer from -128 to 127, not \"200\"";
    // 0 lies inside the integer range quoted by the next row, so it needs a message of its own.
    QTest::newRow("0 mA") << QStringList{"current", "0"} << "the true current must not be 0 mA";
    QTest::newRow("not a number")
        << QStringList{"current", "5A"}
        << "the true current in mA must be an integer from -2147483648 to 2147483647, "
           "not \"5A\"";
    // A meter's fraction, negative ones too, is a value the board cannot take, not a row of options.
    QTest::newRow("fraction of a mA below zero")
        << QStringList{"current", "-5.5"}
        << "the true current takes whole milliamps, not \"-5.5\": round it to whole mA (1 A = 1000 mA)\n";
    QTest::newRow("fraction of a mA")
        << QStringList{"current", "5.5"} << "the true current takes whole milliamps, not \"5.5\"";
    QTest::newRow("fraction without its whole part")
        << QStringList{"current", "-.5"} << "the true current takes whole milliamps, not \"-.5\"";
    QTest::newRow("fraction of a mV")
        << QStringList{"cell", "5", "3300.5"}
        << "the true voltage takes whole millivolts, not \"3300.5\": round it to whole mV (1 V = 1000 mV)\n";
    QTest::newRow("fraction of a degree below zero")
        << QStringList{"temp", "1", "-2.5"}
        << "the true temperature takes whole degrees Celsius, not \"-2.5\": round it to whole ℃\n";
    // A channel number is not a measurement, so a fraction gets the range message and no advice to
    // round.
    QTest::newRow("fraction of a cell")
        << QStringList{"cell", "1.5", "3300"} << "the cell must be an integer from 1 to 32, not \"1.5\"";
    // Too large for the integer type but still a whole number, so the range is named and not the
    // rounding.
    QTest::newRow("whole but beyond the range")
        << QStringList{"current", "99999999999999999999"}
        << "the true current in mA must be an integer from -2147483648 to 2147483647";
    // An option's value is named as it was typed.
    QTest::newRow("negative value of an option")
        << QStringList{"current", "5500", "--address", "-5"} << "invalid address \"-5\" (0x16 to 0x1e)\n";
}

// A working board is started even though the arguments are wrong, to show that the command stops
// before it changes anything there.
void CliCalibrate::usageErrors() {
    QFETCH(QStringList, arguments);
    QVERIFY(startBoard());
    const QByteArray eeprom = boardEeprom();

    const CliRun run = calibrate(arguments);

    QCOMPARE(run.exitCode, 2);
    QFETCH(QString, message);
    // The message has to open the error text; further text may follow it.
    QVERIFY2(run.err.startsWith("kelvane-cli: " + message), qPrintable(run.err));
    QCOMPARE(boardEeprom(), eeprom);
}

QTEST_GUILESS_MAIN(CliCalibrate)
#include "tst_cli_calibrate.moc"
