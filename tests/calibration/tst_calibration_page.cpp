// Page 3 of the real main window: its widgets, what each channel writes where, the refusals, and
// calibrations against the simulated board held steady, whose next reading must show the true
// value typed in and whose EEPROM must hold the coefficient computed.

#include "app/uidemo01.h"
#include "calibration/calibration_page_view.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "params/eeprom_map.h"
#include "session/board_session.h"
#include "session/parameter_jobs.h"
#include "support/board_window.h"
#include "support/log_capture.h"
#include "support/scripted_pack.h"
#include "support/sim_process.h"
#include "widgets/dialogs.h"

#include "ui_uidemo01.h"

#include <QRegularExpressionValidator>
#include <QtTest>
#include <cmath>
#include <memory>

namespace {

// The simulated board charges at this current, without noise, while the tests calibrate it.
constexpr int STEADY_MA = 5000;

// Indexed by sensor channel minus one: channel 5 is SENSOR_NAMES[4], so the button pushButtonTemp5
// must read HNTC5.
const char* const SENSOR_NAMES[8] = {"NTC1", "NTC2", "NTC3", "NTC4", "HNTC5", "HNTC6", "HNTC7", "HNTC8"};

// One write request taken apart. The offset of -1 lies outside the EEPROM, so an entry that was
// never filled in cannot pass for a write to byte 0.
struct EepromWrite {
    int offset = -1;
    QByteArray bytes;
};

// The CMD_WRITE_EEPROM requests among the frames the link wrote: 3B addr EB n A9 offset(2) bytes.
QVector<EepromWrite> eepromWrites(const QSignalSpy& sent) {
    QVector<EepromWrite> writes;
    for (const QList<QVariant>& arguments : sent) {
        const QByteArray frame = arguments.at(0).toByteArray();
        // Seven bytes come before the data, so a frame under 8 bytes carries none. The size is
        // tested first because frame[2] must exist before the command byte is read.
        if (frame.size() < 8 || static_cast<uint8_t>(frame[2]) != CMD_WRITE_EEPROM)
            continue;
        // The view as unsigned bytes keeps a length or offset byte of 0x80 and above from turning
        // negative. It points into frame, which lives to the end of this pass.
        const auto* bytes = reinterpret_cast<const uint8_t*>(frame.constData());
        // n counts the A9 byte, the two offset bytes and the data, hence the 3 taken off. A
        // two-byte gain has n = 5, so mid(7, 2) yields the gain and leaves out whatever follows it
        // in the frame.
        writes.append({protocol::readU16(bytes + 5), frame.mid(7, bytes[3] - 3)});
    }
    return writes;
}

// Lays a value out with the protocol's own writeU16, so an expected coefficient can be compared
// byte for byte with the EEPROM.
QByteArray u16Bytes(uint16_t value) {
    uint8_t bytes[2];
    protocol::writeU16(bytes, value);
    return QByteArray(reinterpret_cast<const char*>(bytes), 2);
}

} // namespace

// Each test opens its own window, on a missing port, a ScriptedPack or the simulator process, and
// cleanup() drops them again. The scripted pack's readings stay put whatever is written, which
// makes coefficients easy to predict; the simulator applies the coefficients, so a new reading can
// be checked.
class TestCalibrationPage : public QObject {
    Q_OBJECT
private slots:
    void cleanup();

    void pageHasFortyChannels();
    void inputsTakeNoSignOrLeadingZero_data();
    void inputsTakeNoSignOrLeadingZero();
    void eachChannelWritesOnlyItsField_data();
    void eachChannelWritesOnlyItsField();
    void secondCalibrationStartsFromTheFirst();
    void gainBeyond16BitsIsRefused();
    void zeroReadingWritesNothing_data();
    void zeroReadingWritesNothing();
    void clearingTheOffsetChangesOnlyByte185();

    void calibrationMovesTheNextReading_data();
    void calibrationMovesTheNextReading();
    void clearedOffsetLeavesTheBoardsReading();
    void calibrationNeedsWhatTheBoardSent_data();
    void calibrationNeedsWhatTheBoardSent();

private:
    // Dereferences window, so one of the open or start helpers must have run first. The same holds
    // for child(), which returns null when no widget has that name and type.
    CalibrationPageView& page() { return *window->calibrationPage; }
    template <typename T> T* child(const QString& name) { return page().findChild<T*>(name); }
    void openWindow();
    // A window on a scripted board with a known image and readings, read once: the arithmetic is
    // visible in what the board ends up holding.
    bool openWindowOnScriptedPack();
    bool startSteadyBoard();
    bool readOnce();
    // Clicks and waits for the batches (a calibration has two: the write, then the read cycle that
    // shows what it did); true when the window then says the operation completed.
    bool clickToCompletion(QPushButton* button, int batches);

    // Members are destroyed in reverse order, so even without cleanup() the window goes before the
    // board it is connected to.
    std::unique_ptr<LogCapture> quiet;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<ScriptedPack> pack;
    std::unique_ptr<UIDemo01> window;
};

// Qt Test runs this after each test function and after each data row. The responder goes first,
// because the ones installed here capture locals of a test that has already returned. The window
// then goes before the board at the other end of its port, and the log capture stays until both
// are gone.
void TestCalibrationPage::cleanup() {
    Dialogs::setResponder({});
    window.reset();
    sim.reset();
    pack.reset();
    quiet.reset();
}

// The port does not exist, so no board is needed: this serves the tests that look at widgets and
// input alone.
void TestCalibrationPage::openWindow() {
    window = windowOnPort(QStringLiteral("/dev/kelvane-no-such-port"));
}

bool TestCalibrationPage::openWindowOnScriptedPack() {
    // A pack the test has already prepared is kept. Cells, current or coefficients that the window
    // should start from must therefore be set before this call, since the read below takes them
    // over.
    if (!pack)
        pack = std::make_unique<ScriptedPack>();
    window = windowOnOpenPort(pack->portPath());
    // The order matters: readOnce() waits for a batch, which makes sense only once the pack is
    // valid and the link is open.
    return pack->isValid() && window->session->link().IsOpen() && readOnce();
}

bool TestCalibrationPage::startSteadyBoard() {
    if (!SimProcess::isAvailable())
        return false;
    // The read cycles' diagnostic lines would crowd out the test's own messages.
    quiet = std::make_unique<LogCapture>();
    if (!startSim(sim, {"--steady", QString::number(STEADY_MA)}))
        return false;
    window = windowOnOpenPort(sim->portPath());
    return window->session->link().IsOpen() && readOnce();
}

// Goes through the battery page's own read button, so the window's readings, its labels and the
// session's image are filled the way a user would fill them. A calibration needs both a reading
// and the image.
bool TestCalibrationPage::readOnce() {
    return clickToCompletion(window->batteryPage->findChild<QPushButton*>("pushButton_12"), 1);
}

bool TestCalibrationPage::clickToCompletion(QPushButton* button, int batches) {
    // Finished batches alone are not enough; the progress bar must also say "操作完成" (operation
    // completed).
    return clickAndWaitForBatches(*window, button, batches) &&
           window->ui->progressBar->format() == QStringLiteral("操作完成");
}

void TestCalibrationPage::pageHasFortyChannels() {
    openWindow();
    const QString font = QStringLiteral("font: 8pt \"Microsoft YaHei UI\";");
    QVERIFY(window->ui->page3->isAncestorOf(&page()));
    // n runs over both kinds: 1 to 32 are the cells, 33 to 40 the sensors. For n = 37 the channel
    // is 5, so the widgets are pushButtonTemp5, labelTemp5 and lineEditTemp5.
    for (int n = 1; n <= 40; ++n) {
        const bool cell = n <= 32;
        const int channel = cell ? n : n - 32;
        const QString kind = cell ? "Vol" : "Temp";
        auto* button = child<QPushButton>(QString("pushButton%1%2").arg(kind).arg(channel));
        QVERIFY2(button, qPrintable(QString::number(n)));
        QCOMPARE(button->text(), cell ? QString("V%1").arg(channel) : QString(SENSOR_NAMES[channel - 1]));
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->styleSheet(), font);
        QCOMPARE(child<QLabel>(QString("label%1%2").arg(kind).arg(channel))->text(), QString("0"));
        QVERIFY(child<QLineEdit>(QString("lineEdit%1%2").arg(kind).arg(channel)));
    }
    auto* grid = qobject_cast<QGridLayout*>(child<QGroupBox>("groupBox_11")->layout());
    QVERIFY(grid);
    // The two positions checked below fit eight channels to a column with two grid rows each:
    // channel n sits in column (n - 1) / 8 and row 2 * ((n - 1) % 8). V9 gives column 1, row 0;
    // HNTC8, the 40th, gives column 4, row 14.
    QCOMPARE(grid->columnCount(), 5);
    QCOMPARE(grid->rowCount(), 16);
    int row = -1, column = -1, span = 0;
    // Both spans go into the same variable because the test does not look at them.
    grid->getItemPosition(grid->indexOf(child<QPushButton>("pushButtonVol9")), &row, &column, &span, &span);
    QCOMPARE(row, 0);
    QCOMPARE(column, 1);
    grid->getItemPosition(grid->indexOf(child<QPushButton>("pushButtonTemp8")), &row, &column, &span, &span);
    QCOMPARE(row, 14);
    QCOMPARE(column, 4);

    // isHidden() rather than !isVisible(): a child of a window that is not on screen is never
    // visible, whereas isHidden() tells whether the button itself was hidden.
    QVERIFY(page().findChild<QPushButton*>("pushButton_6")->isHidden());
    for (QPushButton* button :
         {page().findChild<QPushButton*>("pushButton_6"), page().findChild<QPushButton*>("pushButton_7"),
          page().findChild<QPushButton*>("pushButton_8")})
        QVERIFY(!button->icon().isNull());
    QCOMPARE(page().findChild<QPushButton*>("pushButton_8")->styleSheet(), font);
    // The current's label starts out empty, unlike the channel labels, which start at "0".
    QCOMPARE(page().findChild<QLabel*>("label_249")->text(), QString());
    QCOMPARE(child<QGroupBox>("groupBox_9")->title(), QString("电流校准"));
}

void TestCalibrationPage::inputsTakeNoSignOrLeadingZero_data() {
    QTest::addColumn<QString>("edit");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("kept");
    QTest::newRow("voltage") << "lineEditVol1"
                             << "3300"
                             << "3300";
    QTest::newRow("voltage, leading zero") << "lineEditVol1"
                                           << "03300"
                                           << "3300";
    QTest::newRow("voltage, sign") << "lineEditVol32"
                                   << "-3300"
                                   << "3300";
    QTest::newRow("temperature, letters") << "lineEditTemp8"
                                          << "2a5"
                                          << "25";
    // The current input does take a minus, as a current has a direction; cells and sensors do not.
    QTest::newRow("current, negative") << "lineEdit_104"
                                       << "-5000"
                                       << "-5000";
    // The zero is refused after the minus as well: "-" stays, "0" is dropped, and "5000" follows.
    QTest::newRow("current, leading zero") << "lineEdit_104"
                                           << "-05000"
                                           << "-5000";
}

void TestCalibrationPage::inputsTakeNoSignOrLeadingZero() {
    QFETCH(QString, edit);
    QFETCH(QString, typed);
    openWindow();
    auto* input = child<QLineEdit>(edit);
    QVERIFY(input);
    // Typed key by key, because a line edit applies its validator to keystrokes and not to
    // setText(). A refused key is dropped and the following ones still count, so "2a5" leaves
    // "25".
    QTest::keyClicks(input, typed);
    QTEST(input->text(), "kept");
}

void TestCalibrationPage::eachChannelWritesOnlyItsField_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("expected");

    // Every reading is 3000 mV or 20 ℃; the image holds byte i * 7 + 3 at offset i.
    const auto gain = [](int offset, int trueMv) {
        // The two bytes held at the offset, low byte first. At 0x11E (286) they are 2005 % 256 =
        // 213 and 2012 % 256 = 220, so the gain held is 213 + 220 * 256 = 56533.
        const int held = static_cast<uint8_t>(offset * 7 + 3) | static_cast<uint8_t>((offset + 1) * 7 + 3)
                                                                    << 8;
        // The new gain is the old one times true value over reading, with the fraction cut off.
        // For V1, 3010 / 3000 * 56533 = 56721.4, so 56721 is expected, stored as 91 DD.
        const auto written = static_cast<uint16_t>(static_cast<double>(trueMv) / 3000 * held);
        return u16Bytes(written);
    };
    const auto correction = [](int offset, int trueCelsius) {
        // A sensor's coefficient is one byte that is added, not multiplied, and wraps at 256. NTC1
        // holds 1347 % 256 = 67; a true 22 against a reading of 20 makes it 69.
        return QByteArray(1, static_cast<char>(trueCelsius - 20 + static_cast<uint8_t>(offset * 7 + 3)));
    };
    QTest::newRow("V1") << "pushButtonVol1"
                        << "lineEditVol1"
                        << "3010" << 0x11E << gain(0x11E, 3010);
    QTest::newRow("V9") << "pushButtonVol9"
                        << "lineEditVol9"
                        << "2990" << 0x12E << gain(0x12E, 2990);
    QTest::newRow("V32") << "pushButtonVol32"
                         << "lineEditVol32"
                         << "3001" << 0x15C << gain(0x15C, 3001);
    // An empty input stands for the reading itself: 3000 / 3000 leaves the gain at 19525, so the
    // write puts back the bytes already there.
    QTest::newRow("V9, empty input") << "pushButtonVol9"
                                     << "lineEditVol9"
                                     << "" << 0x12E << gain(0x12E, 3000);
    QTest::newRow("NTC1") << "pushButtonTemp1"
                          << "lineEditTemp1"
                          << "22" << 0xC0 << correction(0xC0, 22);
    QTest::newRow("HNTC5") << "pushButtonTemp5"
                           << "lineEditTemp5"
                           << "18" << 0xC4 << correction(0xC4, 18);
    QTest::newRow("HNTC8") << "pushButtonTemp8"
                           << "lineEditTemp8"
                           << "25" << 0xC7 << correction(0xC7, 25);
    const auto factor = [] {
        // The current's factor at 0xBA holds 25 + 32 * 256 = 8217. A true 3300 against a reading
        // of 3000 gives 9038.7, cut to 9038.
        const int held = (0xBA * 7 + 3) % 256 | ((0xBB * 7 + 3) % 256) << 8;
        const auto written = static_cast<uint16_t>(static_cast<double>(held) * 3300 / 3000);
        return u16Bytes(written);
    };
    QTest::newRow("current") << "pushButton_7"
                             << "lineEdit_104"
                             << "3300" << 0xBA << factor();
}

// The board ends up holding the new coefficient and nothing else changed.
void TestCalibrationPage::eachChannelWritesOnlyItsField() {
    QFETCH(QString, button);
    QFETCH(QString, input);
    QFETCH(QString, typed);
    QFETCH(int, offset);
    QFETCH(QByteArray, expected);
    QVERIFY(openWindowOnScriptedPack());
    // Copied before the click, so the comparison below covers the whole EEPROM: a write that
    // spilled into a neighbouring channel would show there.
    QByteArray image = pack->eeprom;
    child<QLineEdit>(input)->setText(typed);

    QVERIFY(clickToCompletion(child<QPushButton>(button), 2));

    image.replace(offset, expected.size(), expected);
    QCOMPARE(pack->eeprom.toHex(), image.toHex());
    // The session's image must agree with the board too, since the next calibration computes from
    // that image.
    QCOMPARE(window->session->image().range(offset, expected.size()).toHex(), expected.toHex());
}

void TestCalibrationPage::secondCalibrationStartsFromTheFirst() {
    pack = std::make_unique<ScriptedPack>();
    // 0x122 is 0x11E + 2 * 2, the gain of cell 3, whose reading is cells[2].
    pack->setU16(0x122, 4096);
    pack->cells[2] = 3280;
    QVERIFY(openWindowOnScriptedPack());
    child<QLineEdit>("lineEditVol3")->setText("3300");
    LogCapture log;

    QVERIFY(clickToCompletion(child<QPushButton>("pushButtonVol3"), 2));
    // 4096 * 3300 / 3280 = 4120.98, cut to 4120.
    QCOMPARE(pack->u16At(0x122), uint16_t(4120));
    QVERIFY(clickToCompletion(child<QPushButton>("pushButtonVol3"), 2));

    // The scripted reading is still 3280, so the second click scales again: 4120 * 3300 / 3280 =
    // 4145.1. Starting from the first window read's 4096 would give 4120 once more.
    QCOMPARE(pack->u16At(0x122), uint16_t(4145));
    QCOMPARE(log.count("vol cali:"), 2);
    // The line holds the gain before, the true value, the reading and the gain written.
    QVERIFY(log.lines.contains("vol cali: 4120 3300 3280 4145"));
}

void TestCalibrationPage::gainBeyond16BitsIsRefused() {
    pack = std::make_unique<ScriptedPack>();
    // 65000 * 4000 / 3000 = 86666, above the 65535 that the two-byte field can hold. Cutting it to
    // 16 bits would store 21130, a gain far too low.
    pack->setU16(0x11E, 65000);
    QVERIFY(openWindowOnScriptedPack());
    const QByteArray image = pack->eeprom;
    const QString progress = window->ui->progressBar->format();
    child<QLineEdit>("lineEditVol1")->setText("4000");
    QVector<Dialogs::Request> asked;
    Dialogs::setResponder([&](const Dialogs::Request& request) {
        asked.append(request);
        // The answer is an acceptance, so the checks below show that confirming the warning does
        // not let the write through.
        return Dialogs::Answer{true, {}};
    });
    LogCapture log;

    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    // A plain click: a refused calibration starts no batch that clickToCompletion() could wait
    // for.
    child<QPushButton>("pushButtonVol1")->click();

    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Dialogs::Kind::Warning);
    QCOMPARE(asked[0].title, QString());
    QCOMPARE(asked[0].text, QString("校准值超出范围"));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(pack->eeprom.toHex(), image.toHex());
    QCOMPARE(window->ui->progressBar->format(), progress);
    QVERIFY(log.lines.contains("vol cali: gain above 0xffff, not written: 65000 4000 3000 86666"));
}

void TestCalibrationPage::zeroReadingWritesNothing_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("cell") << "pushButtonVol4"
                          << "lineEditVol4"
                          << "vol = 0, cannot cal";
    QTest::newRow("current") << "pushButton_7"
                             << "lineEdit_104"
                             << "current = 0, cannot cal";
}

void TestCalibrationPage::zeroReadingWritesNothing() {
    QFETCH(QString, button);
    QFETCH(QString, input);
    pack = std::make_unique<ScriptedPack>();
    // The new gain divides by the reading, so a zero reading gives no usable result. cells[3] is
    // channel 4, the one the "cell" row clicks.
    pack->cells[3] = 0;
    pack->currentMa = 0;
    QVERIFY(openWindowOnScriptedPack());
    const QByteArray image = pack->eeprom;
    child<QLineEdit>(input)->setText("3300");
    const int rows = window->ui->progressBar->maximum();
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    LogCapture log;

    child<QPushButton>(button)->click();

    QCOMPARE(sent.count(), 0);
    QCOMPARE(pack->eeprom.toHex(), image.toHex());
    // The joined log must equal the expected line, so the refusal logs that one line and nothing
    // else.
    QTEST(log.lines.join('\n'), "logLine");
    QCOMPARE(window->ui->progressBar->maximum(), rows);
}

void TestCalibrationPage::clearingTheOffsetChangesOnlyByte185() {
    QVERIFY(openWindowOnScriptedPack());
    QByteArray image = pack->eeprom;

    // One batch here, where a calibration has two: clearing the offset is not followed by a read
    // cycle.
    QVERIFY(clickToCompletion(page().findChild<QPushButton*>("pushButton_8"), 1));

    image[eeprommap::CURRENT_OFFSET_HIGH] = 0;
    QCOMPARE(pack->eeprom.toHex(), image.toHex());
    // The image takes the byte once the job has seen the acknowledgement through.
    QTRY_COMPARE(int(window->session->image().bytes()[eeprommap::CURRENT_OFFSET_HIGH]), 0);
    // Still in write mode, as no read cycle came after the write.
    QCOMPARE(window->opMode, int(MODE_WRITE));
}

void TestCalibrationPage::calibrationMovesTheNextReading_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("channel");
    QTest::addColumn<int>("change");    // true value minus the reading; 0 leaves the input empty
    QTest::addColumn<int>("tolerance"); // of the next reading around the true value

    // A gain step is 1/4096 of the reading; the sensors and the current are exact on a steady pack.
    QTest::newRow("cell 5") << "cell" << 5 << 40 << 2;
    QTest::newRow("cell 12, lower") << "cell" << 12 << -25 << 2;
    QTest::newRow("cell 5, empty input") << "cell" << 5 << 0 << 0;
    QTest::newRow("HNTC5") << "temperature" << 5 << 3 << 0;
    QTest::newRow("NTC2, lower") << "temperature" << 2 << -4 << 0;
    QTest::newRow("current") << "current" << 0 << 500 << 1;
    QTest::newRow("current, lower") << "current" << 0 << -700 << 1;
}

void TestCalibrationPage::calibrationMovesTheNextReading() {
    QFETCH(QString, kind);
    QFETCH(int, channel);
    QFETCH(int, change);
    QFETCH(int, tolerance);
    if (!startSteadyBoard())
        QSKIP("the simulated board is not available");
    // Points into the session's live image and is not a snapshot. The old coefficient is read
    // through it now and the new one after the calibration.
    const uint8_t* image = window->session->image().bytes();
    int offset = 0;
    int reading = 0;
    int coefficient = 0;
    int expected = 0;
    QString button;
    QString input;
    QString label;
    std::function<int()> nextReading;
    if (kind == "cell") {
        offset = 0x11E + 2 * (channel - 1);
        reading = window->cellVoltage[channel - 1];
        coefficient = protocol::readU16(image + offset);
        // Two bytes per cell from 0x11E. The gain is cut to a whole number, so the next reading
        // may fall slightly short of the true value; the row's tolerance allows for that.
        expected = change ? static_cast<int>(static_cast<double>(reading + change) / reading * coefficient)
                          : coefficient;
        button = QString("pushButtonVol%1").arg(channel);
        input = QString("lineEditVol%1").arg(channel);
        label = QString("labelVol%1").arg(channel);
        nextReading = [this, channel] { return int(window->cellVoltage[channel - 1]); };
    } else if (kind == "temperature") {
        offset = 0xC0 + channel - 1;
        reading = window->temperature[channel - 1];
        coefficient = image[offset];
        // The mask keeps the sum in one byte when a correction goes below zero: a coefficient of 2
        // and a change of -4 give 254, the byte for -2.
        expected = (change + coefficient) & 0xFF;
        button = QString("pushButtonTemp%1").arg(channel);
        input = QString("lineEditTemp%1").arg(channel);
        label = QString("labelTemp%1").arg(channel);
        nextReading = [this, channel] { return int(window->temperature[channel - 1]); };
    } else {
        offset = 0xBA;
        reading = window->lastCurrent;
        coefficient = protocol::readU16(image + offset);
        // Multiplied before dividing, then made positive, as the stored factor has no sign. A true
        // 4300 against a reading of 5000 would take a factor of 4096 to 3522.
        expected =
            static_cast<int>(std::abs(static_cast<double>(coefficient) * (reading + change) / reading));
        button = "pushButton_7";
        input = "lineEdit_104";
        label = "label_249";
        nextReading = [this] { return int(window->lastCurrent); };
    }
    // A zero reading would be refused and leave nothing to check; the current is above zero
    // because the board is charging.
    QVERIFY(reading > 0);
    const int trueValue = reading + change;
    child<QLineEdit>(input)->setText(change ? QString::number(trueValue) : QString());
    // Created after the first read, so the frames it records belong to the calibration and its
    // read cycle.
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);

    QVERIFY(clickToCompletion(child<QPushButton>(button), 2));

    const QVector<EepromWrite> writes = eepromWrites(sent);
    QCOMPARE(writes.size(), 1);
    QCOMPARE(writes[0].offset, offset);
    const auto* written = reinterpret_cast<const uint8_t*>(writes[0].bytes.constData());
    // A sensor's correction is written as one byte and a gain or the current's factor as two, so
    // the size of the write tells how to decode it.
    QCOMPARE(writes[0].bytes.size() == 1 ? int(written[0]) : int(protocol::readU16(written)), expected);
    // The read cycle after the write brought the board's own bytes back into the image.
    const int held = kind == "temperature" ? image[offset] : protocol::readU16(image + offset);
    QCOMPARE(held, expected);
    const int next = nextReading();
    QVERIFY2(std::abs(next - trueValue) <= tolerance,
             qPrintable(QString("read %1 after calibrating to %2").arg(next).arg(trueValue)));
    const QString shown = child<QLabel>(label)->text();
    QCOMPARE(shown, kind == "temperature" ? QString("%1℃").arg(next) : QString::number(next));
}

// The board adds its 16-bit offset at 184 to its current reading; clearing byte 185 leaves the low
// byte's share.
void TestCalibrationPage::clearedOffsetLeavesTheBoardsReading() {
    if (!startSteadyBoard())
        QSKIP("the simulated board is not available");
    const int plain = window->lastCurrent;
    // Writes two bytes from offset 184, low byte first: 0x0105, or 261. The job lives on this
    // stack, so the test waits until it has finished before going on.
    FieldWriteJob setOffset(eeprommap::CURRENT_OFFSET, 2, [](uint8_t* image) {
        image[eeprommap::CURRENT_OFFSET] = 0x05;
        image[eeprommap::CURRENT_OFFSET + 1] = 0x01;
    });
    // The session may still be winding up the read made at start-up, and the job must find it
    // idle.
    QTRY_VERIFY_WITH_TIMEOUT(window->session->isIdle(), BATCH_TIMEOUT_MS);
    QVERIFY(window->session->start(setOffset));
    QTRY_VERIFY_WITH_TIMEOUT(setOffset.isFinished(), BATCH_TIMEOUT_MS);
    QVERIFY(readOnce());
    QCOMPARE(int(window->lastCurrent), plain + 0x105);

    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);
    page().findChild<QPushButton*>("pushButton_8")->click();
    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));
    QCOMPARE(window->ui->progressBar->format(), QString("操作完成"));
    const QVector<EepromWrite> writes = eepromWrites(sent);
    QCOMPARE(writes.size(), 1);
    // 185 is the high byte alone. Its 0x01 stands for 256, so the reading drops from plain + 261
    // to plain + 5.
    QCOMPARE(writes[0].offset, 185);
    QCOMPARE(writes[0].bytes, QByteArray(1, '\0'));

    QVERIFY(readOnce());
    QCOMPARE(int(window->lastCurrent), plain + 0x05);
    QCOMPARE(int(window->session->image().bytes()[eeprommap::CURRENT_OFFSET]), 0x05);
    QCOMPARE(int(window->session->image().bytes()[eeprommap::CURRENT_OFFSET_HIGH]), 0);
}

void TestCalibrationPage::calibrationNeedsWhatTheBoardSent_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("input");
    QTest::addColumn<bool>("afterFailure");
    const QVector<QPair<QString, QString>> channels = {{"pushButtonVol1", "lineEditVol1"},
                                                       {"pushButtonTemp1", "lineEditTemp1"},
                                                       {"pushButton_7", "lineEdit_104"}};
    // Three kinds of channel, each with and without a failed batch before it, make six rows.
    for (const auto& channel : channels) {
        QTest::addRow("%s right after start-up", qPrintable(channel.first))
            << channel.first << channel.second << false;
        QTest::addRow("%s after a failed batch", qPrintable(channel.first))
            << channel.first << channel.second << true;
    }
}

// Before any reading, or after a failure cleared the image, a calibration writes nothing and says
// to read first.
void TestCalibrationPage::calibrationNeedsWhatTheBoardSent() {
    QFETCH(QString, button);
    QFETCH(QString, input);
    QFETCH(bool, afterFailure);
    if (!SimProcess::isAvailable())
        QSKIP("the simulated board is not available");
    quiet = std::make_unique<LogCapture>();
    // The board answers the barrier and one read cycle of 20 requests, then falls silent.
    sim = std::make_unique<SimProcess>(
        QStringList{"--steady", QString::number(STEADY_MA), "--fault", "silent:n=22"});
    // Started here and not through startSteadyBoard(), because that helper reads the board at once
    // and the start-up rows need a window that has read nothing.
    QVERIFY(sim->start());
    window = windowOnOpenPort(sim->portPath());
    if (afterFailure) {
        QVERIFY(readOnce());
        // The first read uses up the 21 answers (the barrier and 20 requests), so this second one
        // meets silence and fails. The spy is in place before the click so that the signal cannot
        // be missed.
        QSignalSpy failed(&window->session->link(), &SerialPortManager::OpFailEvent);
        window->batteryPage->findChild<QPushButton*>("pushButton_12")->click();
        QVERIFY(failed.wait(BATCH_TIMEOUT_MS));
    }
    QVector<Dialogs::Request> asked;
    Dialogs::setResponder([&](const Dialogs::Request& request) {
        asked.append(request);
        return Dialogs::Answer{true, {}};
    });
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    // A value that suits a cell, a sensor and the current input alike, so the refusal comes from
    // the missing data and not from what was typed.
    child<QLineEdit>(input)->setText("25");

    child<QPushButton>(button)->click();

    QTRY_COMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Dialogs::Kind::Warning);
    // The text opens with "please read the data first"; what follows it is left open.
    QVERIFY2(asked[0].text.startsWith(QString("请先读取数据")), qPrintable(asked[0].text));
    QCOMPARE(sent.count(), 0);
    // Nothing may be waiting in the queue either: a queued write would not show among the sent
    // frames yet and could still go out later.
    QCOMPARE(window->session->link().queuedRequests(), 0);
}

// The page is made of widgets, which need the application object this macro creates; a guiless
// main would not do.
QTEST_MAIN(TestCalibrationPage)
#include "tst_calibration_page.moc"
