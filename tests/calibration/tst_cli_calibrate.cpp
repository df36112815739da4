// kelvane-cli calibrate against the simulated board held steady: the coefficient the board keeps,
// the reading that follows, the refusals and the usage errors.

#include "link/cli_process.h"
#include "link/protocol.h"
#include "params/eeprom_file.h"
#include "sim/default_parameters.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

constexpr int STEADY_MA = 5000;

// EEPROM bytes written over the default parameters before the board starts.
using EepromChanges = QMap<int, uint8_t>;

QJsonObject parseObject(const QString& line) {
    return QJsonDocument::fromJson(line.toUtf8()).object();
}

} // namespace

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
    bool startBoard(const EepromChanges& changes = {});
    CliRun calibrate(const QStringList& arguments);
    QByteArray boardEeprom();

    QTemporaryDir folder;
    std::unique_ptr<SimProcess> sim;
};

void CliCalibrate::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    QVERIFY(QFileInfo(SimProcess::binDir() + "/kelvane-cli").isExecutable());
    QVERIFY(folder.isValid());
}

void CliCalibrate::cleanup() {
    sim.reset();
}

bool CliCalibrate::startBoard(const EepromChanges& changes) {
    uint8_t image[protocol::EEPROM_SIZE];
    defaultparameters::fill(image);
    for (auto it = changes.cbegin(); it != changes.cend(); ++it)
        image[it.key()] = it.value();
    const QString path = folder.filePath("start.eeprom");
    if (!EepromFile::save(path, image))
        return false;
    sim = std::make_unique<SimProcess>(QStringList{"--steady", QString::number(STEADY_MA), "--eeprom", path});
    return sim->start();
}

CliRun CliCalibrate::calibrate(const QStringList& arguments) {
    return runCli(QStringList{"--port", sim->portPath(), "calibrate"} + arguments);
}

QByteArray CliCalibrate::boardEeprom() {
    const QString path = folder.filePath("read.eeprom");
    const CliRun run = runCli({"--port", sim->portPath(), "read-eeprom", path});
    uint8_t image[protocol::EEPROM_SIZE] = {};
    if (run.exitCode != 0 || !EepromFile::load(path, image))
        return {};
    return QByteArray(reinterpret_cast<const char*>(image), protocol::EEPROM_SIZE);
}

void CliCalibrate::moveTheReadingToTheTrueValue_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("tolerance");

    // A gain step is 1/4096 of the reading; a steady pack's sensors and current are exact.
    QTest::newRow("cell 5") << QStringList{"cell", "5", "3350"} << 0x126 << 2;
    QTest::newRow("cell 16") << QStringList{"cell", "16", "3280"} << 0x13C << 2;
    QTest::newRow("HNTC5") << QStringList{"temp", "5", "31"} << 0xC4 << 0;
    QTest::newRow("NTC1 below zero") << QStringList{"temp", "1", "--", "-3"} << 0xC0 << 0;
    QTest::newRow("current") << QStringList{"current", "5500"} << 0xBA << 1;
    QTest::newRow("current, other sign") << QStringList{"current", "--", "-4800"} << 0xBA << 1;
}

void CliCalibrate::moveTheReadingToTheTrueValue() {
    QFETCH(QStringList, arguments);
    QFETCH(int, offset);
    QFETCH(int, tolerance);
    QVERIFY(startBoard());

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
    QCOMPARE(arguments.first() == "temp" ? int(bytes[offset]) : int(protocol::readU16(bytes + offset)),
             expected);
}

// The board adds the 16-bit offset at 184 to its current reading.
void CliCalibrate::clearOffsetZeroesItsHighByte() {
    QVERIFY(startBoard({{184, 0x05}, {185, 0x01}}));

    const CliRun run = calibrate({"clear-offset"});

    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QJsonObject result = parseObject(run.outLines().value(0));
    QCOMPARE(result["eepromOffset"].toInt(), 185);
    QCOMPARE(result["coefficientBefore"].toInt(), 0x105);
    QCOMPARE(result["coefficientAfter"].toInt(), 0x05);
    QCOMPARE(result["readingBefore"].toInt(), STEADY_MA + 0x105);
    QCOMPARE(result["readingAfter"].toInt(), STEADY_MA + 0x05);
}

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
    QTest::newRow("no current flows")
        << EepromChanges{{285, 0x00}} << QStringList{"current", "5000"}
        << "kelvane-cli: the current reads 0 mA in its low 16 bits, it cannot be "
           "calibrated\n";
}

void CliCalibrate::refusals() {
    QFETCH(EepromChanges, changes);
    QFETCH(QStringList, arguments);
    QFETCH(QString, reason);
    QVERIFY(startBoard(changes));
    const QByteArray eeprom = boardEeprom();

    const CliRun run = calibrate(arguments);

    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(reason), qPrintable(run.err));
    QCOMPARE(run.out, QString());
    QCOMPARE(boardEeprom(), eeprom);
}

void CliCalibrate::usageErrors_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::newRow("nothing") << QStringList{};
    QTest::newRow("unknown channel") << QStringList{"pack", "5"};
    QTest::newRow("cell 0") << QStringList{"cell", "0", "3300"};
    QTest::newRow("cell 33") << QStringList{"cell", "33", "3300"};
    QTest::newRow("0 mV") << QStringList{"cell", "5", "0"};
    QTest::newRow("too many mV") << QStringList{"cell", "5", "65536"};
    QTest::newRow("sensor 9") << QStringList{"temp", "9", "25"};
    QTest::newRow("200 degrees") << QStringList{"temp", "1", "200"};
    QTest::newRow("0 mA") << QStringList{"current", "0"};
    QTest::newRow("not a number") << QStringList{"current", "5A"};
    QTest::newRow("clear-offset with a value") << QStringList{"clear-offset", "0"};
}

void CliCalibrate::usageErrors() {
    QFETCH(QStringList, arguments);
    QVERIFY(startBoard());
    const QByteArray eeprom = boardEeprom();

    const CliRun run = calibrate(arguments);

    QCOMPARE(run.exitCode, 2);
    QVERIFY2(run.err.startsWith("kelvane-cli: usage: calibrate"), qPrintable(run.err));
    QCOMPARE(boardEeprom(), eeprom);
}

QTEST_GUILESS_MAIN(CliCalibrate)
#include "tst_cli_calibrate.moc"
