// Every write the window makes carries over only what the board sent since the last failure, plus
// the user's edit: the board ends with its earlier bytes and the asked change, or with nothing
// written, whatever the window showed before.

#include "app/uidemo01.h"
#include "calibration/calibration_page_view.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"
#include "sim/pty_board.h"
#include "upgrade/upgrade_page_view.h"
#include "widgets/dialogs.h"
#include "widgets/imageswitch.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <random>

namespace {

using Image = std::array<uint8_t, protocol::EEPROM_SIZE>;

constexpr int JOB_TIMEOUT_MS = 15000;
// Charge MOS and pre-charge on, the four bits the window does not own set.
constexpr uint8_t BOARD_SWITCHES = 0xF5;
// What an imported file says of the switches: discharge MOS and pre-discharge on.
constexpr uint8_t FILE_SWITCHES = 0x0A;
constexpr int DELAY_OFFSET = 168; // a delay byte: the value above its two low bits
constexpr uint8_t DELAY_LOW_BITS = 0x03;

enum class Before { StartUp, FailedBatch, PortLostAndBack, Import };

const QList<QPair<const char*, Before>>& befores() {
    static const QList<QPair<const char*, Before>> all = {
        {"right after start-up", Before::StartUp},
        {"after a failed batch", Before::FailedBatch},
        {"after the port was lost and is back", Before::PortLostAndBack},
        {"after an import", Before::Import}};
    return all;
}

// A random image, as a board that has been in service holds, with every bit beside the fields
// the writes touch set.
Image boardImage() {
    std::mt19937 random(27);
    Image image{};
    for (uint8_t& byte : image)
        byte = static_cast<uint8_t>(random());
    image[eeprommap::SWITCH_FLAGS] = BOARD_SWITCHES;
    image[DELAY_OFFSET] |= DELAY_LOW_BITS;
    return image;
}

Image fileImage() {
    Image image = boardImage();
    for (int i = 0; i < protocol::EEPROM_SIZE; i += 7)
        image[i] = static_cast<uint8_t>(image[i] ^ 0x5A);
    image[eeprommap::SWITCH_FLAGS] = FILE_SWITCHES;
    image[DELAY_OFFSET] = static_cast<uint8_t>(image[DELAY_OFFSET] & ~DELAY_LOW_BITS);
    return image;
}

// The board that was on the port before it was lost: another board, read once.
Image earlierBoardImage() {
    std::mt19937 random(72);
    Image image{};
    for (uint8_t& byte : image)
        byte = static_cast<uint8_t>(random());
    image[eeprommap::SWITCH_FLAGS] = 0x0A;
    return image;
}

QString hex(const Image& image) {
    return QString::fromLatin1(
        QByteArray(reinterpret_cast<const char*>(image.data()), protocol::EEPROM_SIZE).toHex());
}

} // namespace

Q_DECLARE_METATYPE(Before)

class WriteRuleTest : public QObject {
    Q_OBJECT
private slots:
    void cleanup();
    void switchBitChangesOnlyThatBit_data();
    void switchBitChangesOnlyThatBit();
    void delayFieldKeepsTheBoardsLowBits_data();
    void delayFieldKeepsTheBoardsLowBits();
    void writeAllNeedsAWholeImage_data();
    void writeAllNeedsAWholeImage();
    void functionSwitchChangesOnlyItsState_data();
    void functionSwitchChangesOnlyItsState();
    void calibrationNeedsTheBoardsReadings_data();
    void calibrationNeedsTheBoardsReadings();
    void readOnlyWindowSendsNoWrite();

private:
    bool start(const Image& onBoard = boardImage());
    bool plugBoard(const Image& image);
    void reach(Before before);
    void loseThePortAndPlugAnotherBoard();
    void sendEveryOtherWrite();
    bool runToEnd(const std::function<void()>& action);
    Image board() { return bulkwrite::copyOf(pty->model().eeprom()); }

    QTemporaryDir work;
    QStringList warnings;
    std::unique_ptr<PtyBoard> pty;
    std::unique_ptr<UIDemo01> window;
};

void WriteRuleTest::cleanup() {
    ConnectionSettings stored = ConnectionSettings::load();
    stored.readOnly = false;
    stored.save();
    Dialogs::setResponder({});
    warnings.clear();
    window.reset();
    pty.reset();
}

// A board on a pseudo-terminal behind the one port name the window knows, as an adapter that is
// plugged in again.
bool WriteRuleTest::plugBoard(const Image& image) {
    pty = std::make_unique<PtyBoard>();
    pty->model().loadImage(image.data());
    const QString port = work.filePath("ttyBOARD");
    QFile::remove(port);
    return pty->open() && QFile::link(pty->portName(), port);
}

bool WriteRuleTest::start(const Image& onBoard) {
    if (!plugBoard(onBoard))
        return false;
    window = std::make_unique<UIDemo01>();
    window->openDemoPort(work.filePath("ttyBOARD"));
    Dialogs::setResponder([this](const Dialogs::Request& request) {
        if (request.kind == Dialogs::Kind::Warning)
            warnings << request.text;
        return Dialogs::Answer{true, work.filePath("file.eeprom")};
    });
    // The switch buttons come on with the first stop or finished read.
    window->batteryPage->findChild<QPushButton*>("pushButton_14")->click();
    const Image file = fileImage();
    return window->session->link().IsOpen() && EepromFile::save(work.filePath("file.eeprom"), file.data());
}

// Runs what the user does and waits until the job it started has ended.
bool WriteRuleTest::runToEnd(const std::function<void()>& action) {
    action();
    return QTest::qWaitFor([this] { return !window->session->isBusy(); }, JOB_TIMEOUT_MS);
}

void WriteRuleTest::reach(Before before) {
    QPushButton* singleRead = window->batteryPage->findChild<QPushButton*>("pushButton_12");
    switch (before) {
    case Before::StartUp:
        return;
    case Before::FailedBatch: {
        QVERIFY(runToEnd([&] { singleRead->click(); }));
        // The board drops its next three replies: the read's request and its two resends.
        for (int n = 1; n <= SerialPortManager::MAX_TIMEOUTS; ++n) {
            FaultRule drop;
            QString error;
            QVERIFY(
                FaultRule::parse(QStringLiteral("drop:n=%1").arg(pty->requestCount() + n), &drop, &error));
            pty->addFault(drop);
        }
        QSignalSpy failed(&window->session->link(), &SerialPortManager::OpFailEvent);
        singleRead->click();
        QVERIFY(failed.wait(JOB_TIMEOUT_MS));
        QVERIFY(QTest::qWaitFor([this] { return !window->session->isBusy(); }, JOB_TIMEOUT_MS));
        return;
    }
    case Before::PortLostAndBack:
        QVERIFY(runToEnd([&] { singleRead->click(); }));
        QCOMPARE(window->switchFlags, earlierBoardImage()[eeprommap::SWITCH_FLAGS]);
        loseThePortAndPlugAnotherBoard();
        // Nothing of the earlier board stays shown.
        QCOMPARE(window->switchFlags, uint8_t(0));
        return;
    case Before::Import:
        window->parameterPage->findChild<QPushButton*>("pushButton_4")->click();
        QCOMPARE(window->switchFlags, FILE_SWITCHES);
        return;
    }
}

// The window has read the board at start(); the board of boardImage() answers once the port is
// back.
void WriteRuleTest::loseThePortAndPlugAnotherBoard() {
    QSignalSpy lost(window->session, &BoardSession::portLost);
    QSignalSpy back(window->session, &BoardSession::portBack);
    pty->hangUp();
    QVERIFY(lost.wait(JOB_TIMEOUT_MS));
    QVERIFY(plugBoard(boardImage()));
    QVERIFY(back.wait(JOB_TIMEOUT_MS));
}

void WriteRuleTest::switchBitChangesOnlyThatBit_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("bit");
    const QList<QPair<QString, int>> switches = {
        {"pushButton_10", 0}, {"pushButton_11", 1}, {"pushButton_5", 2}, {"pushButton_9", 3}};
    for (const auto& before : befores())
        for (const auto& button : switches)
            QTest::addRow("%s, bit %d", before.first, button.second)
                << before.second << button.first << button.second;
}

// The click asks for the opposite of what the window shows, of that bit alone.
void WriteRuleTest::switchBitChangesOnlyThatBit() {
    QFETCH(Before, before);
    QFETCH(QString, button);
    QFETCH(int, bit);
    QVERIFY(start(before == Before::PortLostAndBack ? earlierBoardImage() : boardImage()));
    reach(before);
    const bool askedOn = !((window->switchFlags >> bit) & 1);
    Image expected = boardImage();
    const auto mask = static_cast<uint8_t>(1u << bit);
    uint8_t& flags = expected[eeprommap::SWITCH_FLAGS];
    flags = static_cast<uint8_t>(askedOn ? flags | mask : flags & ~mask);

    QVERIFY(runToEnd([&] { window->batteryPage->findChild<QPushButton*>(button)->click(); }));
    QCOMPARE(hex(board()), hex(expected));
    QCOMPARE(window->switchFlags, expected[eeprommap::SWITCH_FLAGS]);
}

void WriteRuleTest::delayFieldKeepsTheBoardsLowBits_data() {
    QTest::addColumn<Before>("before");
    for (const auto& before : befores())
        QTest::newRow(before.first) << before.second;
}

void WriteRuleTest::delayFieldKeepsTheBoardsLowBits() {
    QFETCH(Before, before);
    QVERIFY(start(before == Before::PortLostAndBack ? earlierBoardImage() : boardImage()));
    reach(before);
    constexpr int DELAY_SECONDS = 9;
    Image expected = boardImage();
    expected[DELAY_OFFSET] =
        static_cast<uint8_t>(DELAY_SECONDS << 2 | (expected[DELAY_OFFSET] & DELAY_LOW_BITS));

    QLineEdit* edit = window->parameterPage->findChild<QLineEdit*>("lineEdit_17");
    QVERIFY(runToEnd([&] {
        edit->setText(QString::number(DELAY_SECONDS));
        QTest::keyClick(edit, Qt::Key_Return);
    }));
    QCOMPARE(hex(board()), hex(expected));
}

void WriteRuleTest::writeAllNeedsAWholeImage_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<bool>("writesTheFile");
    QTest::newRow("right after start-up") << Before::StartUp << false;
    QTest::newRow("after a failed batch") << Before::FailedBatch << false;
    QTest::newRow("after the port was lost and is back") << Before::PortLostAndBack << false;
    QTest::newRow("after an import") << Before::Import << true;
}

// "写入参数" writes the image the user loaded, or nothing: never the zeros of an image lost with a
// failed batch.
void WriteRuleTest::writeAllNeedsAWholeImage() {
    QFETCH(Before, before);
    QFETCH(bool, writesTheFile);
    QVERIFY(start(before == Before::PortLostAndBack ? earlierBoardImage() : boardImage()));
    reach(before);
    QVERIFY(runToEnd([&] { window->parameterPage->findChild<QPushButton*>("pushButton_2")->click(); }));
    QCOMPARE(hex(board()), hex(writesTheFile ? fileImage() : boardImage()));
}

void WriteRuleTest::functionSwitchChangesOnlyItsState_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("imageSwitch");
    for (const auto& before : befores()) {
        QTest::addRow("%s, heating", before.first) << before.second << "imageSwitch1";
        QTest::addRow("%s, balancing", before.first) << before.second << "imageSwitch2";
    }
}

// Heating and balancing go by their own commands: the EEPROM stays as it is whatever the window
// held, and the board takes the state the switch was turned to.
void WriteRuleTest::functionSwitchChangesOnlyItsState() {
    QFETCH(Before, before);
    QFETCH(QString, imageSwitch);
    QVERIFY(start(before == Before::PortLostAndBack ? earlierBoardImage() : boardImage()));
    reach(before);
    auto* clicked = window->batteryPage->findChild<ImageSwitch*>(imageSwitch);
    const bool askedOn = !clicked->isChecked();

    QVERIFY(runToEnd([&] { QTest::mouseClick(clicked, Qt::LeftButton); }));
    const bool heating = imageSwitch == "imageSwitch1";
    QCOMPARE(heating ? pty->model().isHeating() : pty->model().isBalancing(), askedOn);
    QCOMPARE(clicked->isChecked(), askedOn);
    QCOMPARE(hex(board()), hex(boardImage()));
}

void WriteRuleTest::calibrationNeedsTheBoardsReadings_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<int>("channel");
    const QList<QPair<const char*, calibration::Channel>> channels = {
        {"cell", calibration::Channel::Cell},
        {"temperature", calibration::Channel::Temperature},
        {"current", calibration::Channel::Current},
        {"current offset", calibration::Channel::ClearOffset}};
    for (const auto& before : befores())
        for (const auto& channel : channels)
            QTest::addRow("%s, %s", before.first, channel.first) << before.second << int(channel.second);
}

// A calibration computes from the board's readings and coefficients: with none from this board
// since the last failure, it writes nothing and says why.
void WriteRuleTest::calibrationNeedsTheBoardsReadings() {
    QFETCH(Before, before);
    QFETCH(int, channel);
    QVERIFY(start(before == Before::PortLostAndBack ? earlierBoardImage() : boardImage()));
    reach(before);
    CalibrationPageView* page = window->calibrationPage;
    page->cellInput(1)->setText("3300");
    page->temperatureInput(1)->setText("25");
    page->currentInput()->setText("1000");

    QVERIFY(runToEnd([&] {
        switch (static_cast<calibration::Channel>(channel)) {
        case calibration::Channel::Cell:
            return window->calibrateCellVoltage(1);
        case calibration::Channel::Temperature:
            return window->calibrateTemperature(1);
        case calibration::Channel::Current:
            return window->calibrateCurrent();
        case calibration::Channel::ClearOffset:
            return window->ClearCurrentOffset();
        }
    }));
    // Clearing the offset takes nothing from the board: it writes its one byte as asked.
    Image expected = boardImage();
    if (static_cast<calibration::Channel>(channel) == calibration::Channel::ClearOffset) {
        expected[eeprommap::CURRENT_OFFSET_HIGH] = 0;
        QCOMPARE(warnings, QStringList());
    } else {
        QTRY_COMPARE(warnings, QStringList{"请先读取数据：校准要用板子送来的读数和校准值"});
    }
    QCOMPARE(hex(board()), hex(expected));
}

// Every control that writes is off and says why; what gets past a control (Enter in a field) is
// refused by the session. Reading goes on.
void WriteRuleTest::readOnlyWindowSendsNoWrite() {
    ConnectionSettings stored = ConnectionSettings::load();
    stored.readOnly = true;
    stored.save();
    QVERIFY(start());
    QByteArrayList requests;
    connect(
        pty.get(), &PtyBoard::served, this,
        [&](int, const QByteArray& request, const QByteArray&, const QStringList&) { requests << request; });
    QWidget* battery = window->batteryPage;
    QWidget* parameters = window->parameterPage;
    for (const char* name : {"pushButton_10", "pushButton_11", "pushButton_5", "pushButton_9"}) {
        auto* button = battery->findChild<QPushButton*>(name);
        QVERIFY(!button->isEnabled());
        QVERIFY(!button->toolTip().isEmpty());
        button->click();
    }
    auto* writeAll = parameters->findChild<QPushButton*>("pushButton_2");
    QVERIFY(!writeAll->isEnabled());
    writeAll->click();
    QLineEdit* edit = parameters->findChild<QLineEdit*>("lineEdit_17");
    QVERIFY(edit->isReadOnly());
    QVERIFY(runToEnd([&] { QTest::keyClick(edit, Qt::Key_Return); }));
    QVERIFY(runToEnd([&] { battery->findChild<QPushButton*>("pushButton_12")->click(); }));
    sendEveryOtherWrite();

    QVERIFY(!requests.isEmpty());
    for (const QByteArray& request : requests) {
        const auto command = static_cast<uint8_t>(request.at(2));
        QVERIFY2(command != CMD_WRITE_EEPROM && command != CMD_ID_WRITE_OTA_TOTAL &&
                     command != CMD_ID_WRITE_OTA_DATA,
                 request.toHex().constData());
        if (command == CMD_HEAT_SWITCH || command == CMD_BALANCE_SWITCH)
            QCOMPARE(uint8_t(request.at(protocol::HEADER_SIZE)), protocol::SWITCH_QUERY);
    }
    QCOMPARE(hex(board()), hex(boardImage()));
}

// What the controls that are off would start, from a window that has read the board: heating,
// balancing, each calibration, a firmware transfer and a console frame that writes.
void WriteRuleTest::sendEveryOtherWrite() {
    for (const char* name : {"imageSwitch1", "imageSwitch2"})
        QVERIFY(!window->batteryPage->findChild<ImageSwitch*>(name)->isEnabled());
    const bool heating = pty->model().isHeating();
    const bool balancing = pty->model().isBalancing();
    QVERIFY(runToEnd([&] { window->onImageSwitchToggled(recordcells::Switch::Heating, !heating); }));
    QVERIFY(runToEnd([&] { window->onImageSwitchToggled(recordcells::Switch::Balancing, !balancing); }));
    CalibrationPageView* page = window->calibrationPage;
    page->cellInput(1)->setText("3300");
    page->temperatureInput(1)->setText("25");
    page->currentInput()->setText("1000");
    QVERIFY(runToEnd([&] { window->calibrateCellVoltage(1); }));
    QVERIFY(runToEnd([&] { window->calibrateTemperature(1); }));
    QVERIFY(runToEnd([&] { window->calibrateCurrent(); }));
    QVERIFY(runToEnd([&] { window->ClearCurrentOffset(); }));

    QFile firmware(work.filePath("firmware.bin"));
    QVERIFY(firmware.open(QIODevice::WriteOnly) && firmware.write(QByteArray(300, '\x5A')) == 300);
    firmware.close();
    window->upgradePage->setFirmwarePath(firmware.fileName());
    QVERIFY(runToEnd([&] { window->startUpgrade(); }));
    const QByteArray write =
        protocol::buildFrame(protocol::DEFAULT_ADDRESS, CMD_WRITE_EEPROM, QByteArray::fromHex("a91d01ff"));
    window->upgradePage->findChild<QLineEdit*>("lineEditTx")->setText(QString::fromLatin1(write.toHex()));
    QVERIFY(runToEnd([&] { window->sendConsoleBytes(); }));
    QCOMPARE(pty->model().isHeating(), heating);
    QCOMPARE(pty->model().isBalancing(), balancing);
}

QTEST_MAIN(WriteRuleTest)
#include "tst_write_rule.moc"
