// The calibration arithmetic: the worked examples, the rounding and wrapping rules, the refusals
// and the log lines a service engineer reads back.

#include "calibration/calibration.h"
#include "support/log_capture.h"

#include <QtTest>

using calibration::Outcome;

// Lets Outcome travel inside a QVariant, which is how addColumn() stores a row's value and how
// QFETCH and QTEST get it back.
Q_DECLARE_METATYPE(calibration::Outcome)

class TestCalibrationMath : public QObject {
    Q_OBJECT
private slots:
    void cellGain_data();
    void cellGain();
    void temperatureCorrection_data();
    void temperatureCorrection();
    void currentFactor_data();
    void currentFactor();
    void typedValues();
    void coefficientOffsets();
    void logLines_data();
    void logLines();
};

// The result column is 64 bits wide because a refused gain is still reported in full: 65000 * 4000
// / 3000 gives 86666, which a 16-bit column would cut down.
void TestCalibrationMath::cellGain_data() {
    QTest::addColumn<int>("gain");
    QTest::addColumn<int>("trueMv");
    QTest::addColumn<int>("reading");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<qint64>("result");

    // 3300 / 3280 * 4096 is 4120.97 and the expected gain is 4120: the fraction is dropped, not
    // rounded to the nearest step.
    QTest::newRow("worked example") << 4096 << 3300 << 3280 << Outcome::Write << qint64(4120);
    QTest::newRow("reading above the truth") << 4096 << 3280 << 3300 << Outcome::Write << qint64(4071);
    // A true value of 0 stands for an input left empty. The outcome is still Write, with the gain
    // already held as the value to write.
    QTest::newRow("empty input keeps the gain") << 4092 << 0 << 3280 << Outcome::Write << qint64(4092);
    QTest::newRow("zero reading") << 4096 << 3300 << 0 << Outcome::ZeroReading << qint64(4096);
    // The zero reading is tested ahead of the empty input, so this row is a refusal although an
    // empty input alone would be accepted.
    QTest::newRow("zero reading and empty input") << 4096 << 0 << 0 << Outcome::ZeroReading << qint64(4096);
    QTest::newRow("top of the field") << 65535 << 3000 << 3000 << Outcome::Write << qint64(65535);
    // 32768 * 3999 / 2000 is 65519.6, which truncates to a gain that still fits 16 bits. The next
    // row is one millivolt higher and lands on 65536, the first value that does not fit.
    QTest::newRow("just below the top") << 32768 << 3999 << 2000 << Outcome::Write << qint64(65519);
    QTest::newRow("65536 does not fit") << 32768 << 4000 << 2000 << Outcome::OutOfRange << qint64(65536);
    QTest::newRow("far above") << 65000 << 4000 << 3000 << Outcome::OutOfRange << qint64(86666);
}

// The columns are int so that the table can use plain literals; the casts narrow them to the
// widths calibrateCell() takes, so a row must stay within 0 to 65535.
void TestCalibrationMath::cellGain() {
    QFETCH(int, gain);
    QFETCH(int, trueMv);
    QFETCH(int, reading);
    const calibration::CellGain cell = calibration::calibrateCell(
        static_cast<uint16_t>(gain), static_cast<uint16_t>(trueMv), static_cast<uint16_t>(reading));
    QTEST(cell.outcome, "outcome");
    QTEST(qint64(cell.result), "result");
}

// The expected value is correction + true - reading, kept to its low 8 bits. With correction 1, 25
// true and 27 read that is -1, stored as 0xFF; with 200, 120 and -40 it is 360, stored as 104.
void TestCalibrationMath::temperatureCorrection_data() {
    QTest::addColumn<int>("correction");
    QTest::addColumn<int>("trueCelsius");
    QTest::addColumn<int>("reading");
    QTest::addColumn<int>("expected");

    QTest::newRow("23 read, 25 true") << 0 << 25 << 23 << 2;
    QTest::newRow("27 read, 25 true, correction 1") << 1 << 25 << 27 << 0xFF;
    QTest::newRow("minus one back to zero") << 0xFF << 25 << 24 << 0;
    QTest::newRow("negative reading") << 0 << 5 << -10 << 15;
    QTest::newRow("wraps above 255") << 200 << 120 << -40 << 104;
    QTest::newRow("unchanged when right") << 3 << 25 << 25 << 3;
}

// The correction and the true value pass as unsigned bytes and the reading as a signed one, which
// is why a row may hold -10 as a reading but writes a negative correction as 0xFF.
void TestCalibrationMath::temperatureCorrection() {
    QFETCH(int, correction);
    QFETCH(int, trueCelsius);
    QFETCH(int, reading);
    QFETCH(int, expected);
    QCOMPARE(int(calibration::calibrateTemperature(static_cast<uint8_t>(correction),
                                                   static_cast<uint8_t>(trueCelsius),
                                                   static_cast<int8_t>(reading))),
             expected);
}

// Two results are checked per row: the exact quotient kept as a double for the log, and the 16-bit
// number that goes to the board. They part where a fraction is dropped or where the quotient is
// above 65535.
void TestCalibrationMath::currentFactor_data() {
    QTest::addColumn<int>("factor");
    QTest::addColumn<int>("trueMa");
    QTest::addColumn<int>("reading");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<double>("result");
    QTest::addColumn<int>("written");

    QTest::newRow("330 true, 300 read") << 500 << 330 << 300 << Outcome::Write << 550.0 << 550;
    QTest::newRow("333 true, 300 read") << 500 << 333 << 300 << Outcome::Write << 555.0 << 555;
    // 500 * 5000 / 4870 is about 513.347. The four sign combinations below share it because the
    // factor is taken as a magnitude: neither a negative true value nor a negative reading turns
    // it negative.
    const double signs = 500.0 * 5000 / 4870;
    QTest::newRow("both positive") << 500 << 5000 << 4870 << Outcome::Write << signs << 513;
    QTest::newRow("both negative") << 500 << -5000 << -4870 << Outcome::Write << signs << 513;
    QTest::newRow("negative true value") << 500 << -5000 << 4870 << Outcome::Write << signs << 513;
    QTest::newRow("negative reading") << 500 << 5000 << -4870 << Outcome::Write << signs << 513;
    QTest::newRow("empty input keeps the factor") << 1000 << 0 << 4870 << Outcome::Write << 1000.0 << 1000;
    QTest::newRow("exactly 65535") << 65535 << 1000 << 1000 << Outcome::Write << 65535.0 << 65535;
    // Unlike a cell gain, a factor above 65535 is not refused. The outcome stays Write and 0xED80
    // is written in place of the computed 608000.
    QTest::newRow("above 65535") << 0xED80 << 3000 << 300 << Outcome::Write << 608000.0 << 0xED80;
    // The limit applies to the quotient before truncation: 65600.535 is replaced, while the exact
    // 65535.0 two rows up is written as it is.
    QTest::newRow("just above 65535") << 65535 << 1001 << 1000 << Outcome::Write << 65600.535 << 0xED80;
    QTest::newRow("zero reading") << 1000 << 5000 << 0 << Outcome::ZeroReading << 1000.0 << 1000;
    // Readings beyond 16 bits count whole.
    QTest::newRow("reading of 33 A") << 1000 << 32000 << 33000 << Outcome::Write << 32000000.0 / 33000 << 969;
    QTest::newRow("reading of 70 A") << 1000 << 30000 << 70000 << Outcome::Write << 30000000.0 / 70000 << 428;
    // 65536 has sixteen zero low bits, so a reading cut to 16 bits would look like 0 and be
    // refused. Counted whole, it equals the true value and leaves the factor at 1000.
    QTest::newRow("reading of 65536 mA") << 1000 << 65536 << 65536 << Outcome::Write << 1000.0 << 1000;
    QTest::newRow("discharge of 40 A")
        << 1000 << -40000 << -41000 << Outcome::Write << 40000000.0 / 41000 << 975;
}

// The result is a double, and QTEST compares doubles with a relative tolerance, so the expected
// quotient may be computed in another order than the code under test uses.
void TestCalibrationMath::currentFactor() {
    QFETCH(int, factor);
    QFETCH(int, trueMa);
    QFETCH(int, reading);
    const calibration::CurrentFactor current =
        calibration::calibrateCurrent(static_cast<uint16_t>(factor), trueMa, reading);
    QTEST(current.outcome, "outcome");
    QTEST(current.result, "result");
    QTEST(int(current.written()), "written");
}

// Text that is not a whole number becomes 0, the same value an empty input gives. A number that
// parses but is too wide keeps its low bits: 70000 - 65536 = 4464 and 300 - 256 = 44. 99999999999
// does not fit an int, so the conversion fails and gives 0.
void TestCalibrationMath::typedValues() {
    QCOMPARE(calibration::trueMillivolts("3300"), uint16_t(3300));
    QCOMPARE(calibration::trueMillivolts(""), uint16_t(0));
    QCOMPARE(calibration::trueMillivolts("3.3V"), uint16_t(0));
    QCOMPARE(calibration::trueMillivolts("70000"), uint16_t(4464));
    QCOMPARE(calibration::trueMillivolts("99999999999"), uint16_t(0));
    QCOMPARE(calibration::trueCelsius("25"), uint8_t(25));
    QCOMPARE(calibration::trueCelsius("300"), uint8_t(44));
    QCOMPARE(calibration::trueMilliamps("-5000"), -5000);
    QCOMPARE(calibration::trueMilliamps("40000"), 40000);
    QCOMPARE(calibration::trueMilliamps("x"), 0);
}

// Channels count from 1. Gains take two bytes, so cell 9 is at 0x11E + 2 * 8 = 0x12E; temperature
// corrections take one, so sensor 5 is at 0xC0 + 4 = 0xC4.
void TestCalibrationMath::coefficientOffsets() {
    QCOMPARE(calibration::cellGainOffset(1), uint16_t(0x11E));
    QCOMPARE(calibration::cellGainOffset(9), uint16_t(0x12E));
    QCOMPARE(calibration::cellGainOffset(32), uint16_t(0x15C));
    QCOMPARE(calibration::temperatureCorrectionOffset(1), uint16_t(0xC0));
    QCOMPARE(calibration::temperatureCorrectionOffset(5), uint16_t(0xC4));
    QCOMPARE(calibration::temperatureCorrectionOffset(8), uint16_t(0xC7));
}

void TestCalibrationMath::logLines_data() {
    QTest::addColumn<bool>("cell");
    QTest::addColumn<int>("coefficient");
    QTest::addColumn<int>("trueValue");
    QTest::addColumn<int>("reading");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("cell") << true << 4096 << 3300 << 3280 << QStringList{"vol cali: 4096 3300 3280 4120"};
    QTest::newRow("cell at 0") << true << 4096 << 3300 << 0 << QStringList{"vol = 0, cannot cal"};
    QTest::newRow("cell out of range")
        << true << 65000 << 4000 << 3000
        << QStringList{"vol cali: gain above 0xffff, not written: 65000 4000 3000 86666"};
    QTest::newRow("current") << false << 500 << 330 << 300
                             << QStringList{"current cali:", "0xba: 500 input: 330 current: 300 cali: 550",
                                            "write: 550"};
    QTest::newRow("current fraction")
        << false << 500 << 5000 << 4870
        << QStringList{"current cali:", "0xba: 500 input: 5000 current: 4870 cali: 513.347",
                       "write: 513.347"};
    // The log shows the quotient to six significant digits, although the board receives the
    // truncated 513.
    QTest::newRow("current replaced")
        << false << 0xED80 << 3000 << 300
        << QStringList{"current cali:", "0xba: 60800 input: 3000 current: 300 cali: 608000",
                       "v > 0xffff, reset: ED80"};
    // A refused current logs this one line, without the "current cali:" heading that opens the
    // other current rows.
    QTest::newRow("current at 0") << false << 500 << 330 << 0 << QStringList{"current = 0, cannot cal"};
}

// The capture must exist before log() runs. The complete list is compared, so an additional line
// fails a row just as a missing one does.
void TestCalibrationMath::logLines() {
    QFETCH(bool, cell);
    QFETCH(int, coefficient);
    QFETCH(int, trueValue);
    QFETCH(int, reading);
    LogCapture log;
    if (cell)
        calibration::calibrateCell(static_cast<uint16_t>(coefficient), static_cast<uint16_t>(trueValue),
                                   static_cast<uint16_t>(reading))
            .log();
    else
        calibration::calibrateCurrent(static_cast<uint16_t>(coefficient), trueValue, reading).log();
    QTEST(log.lines, "lines");
}

QTEST_GUILESS_MAIN(TestCalibrationMath)
#include "tst_calibration_math.moc"
