// Every write the window makes carries over only what the board sent since the last failure, plus
// the user's edit: the board ends with its earlier bytes and the asked change, or with nothing
// written, whatever the window showed before.

#include "app/uidemo01.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"
#include "sim/pty_board.h"
#include "widgets/dialogs.h"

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

enum class Before { StartUp, FailedBatch, Import };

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
    void readOnlyWindowSendsNoWrite();

private:
    bool start();
    void reach(Before before);
    bool runToEnd(const std::function<void()>& action);
    Image board() { return bulkwrite::copyOf(pty->model().eeprom()); }

    QTemporaryDir work;
    std::unique_ptr<PtyBoard> pty;
    std::unique_ptr<UIDemo01> window;
};

void WriteRuleTest::cleanup() {
    ConnectionSettings stored = ConnectionSettings::load();
    stored.readOnly = false;
    stored.save();
    Dialogs::setResponder({});
    window.reset();
    pty.reset();
}

bool WriteRuleTest::start() {
    const QString path = work.filePath("board.eeprom");
    const Image image = boardImage();
    QString error;
    pty = std::make_unique<PtyBoard>();
    if (!EepromFile::save(path, image.data()) || !pty->model().loadEeprom(path, &error) || !pty->open(&error))
        return false;
    window = std::make_unique<UIDemo01>();
    window->openDemoPort(pty->portName());
    Dialogs::setResponder([this](const Dialogs::Request&) {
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
    case Before::Import:
        window->parameterPage->findChild<QPushButton*>("pushButton_4")->click();
        QCOMPARE(window->switchFlags, FILE_SWITCHES);
        return;
    }
}

void WriteRuleTest::switchBitChangesOnlyThatBit_data() {
    QTest::addColumn<Before>("before");
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("bit");
    const QList<QPair<const char*, Before>> befores = {{"right after start-up", Before::StartUp},
                                                       {"after a failed batch", Before::FailedBatch},
                                                       {"after an import", Before::Import}};
    const QList<QPair<QString, int>> switches = {
        {"pushButton_10", 0}, {"pushButton_11", 1}, {"pushButton_5", 2}, {"pushButton_9", 3}};
    for (const auto& before : befores)
        for (const auto& button : switches)
            QTest::addRow("%s, bit %d", before.first, button.second)
                << before.second << button.first << button.second;
}

// The click asks for the opposite of what the window shows, of that bit alone.
void WriteRuleTest::switchBitChangesOnlyThatBit() {
    QFETCH(Before, before);
    QFETCH(QString, button);
    QFETCH(int, bit);
    QVERIFY(start());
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
    QTest::newRow("right after start-up") << Before::StartUp;
    QTest::newRow("after a failed batch") << Before::FailedBatch;
    QTest::newRow("after an import") << Before::Import;
}

void WriteRuleTest::delayFieldKeepsTheBoardsLowBits() {
    QFETCH(Before, before);
    QVERIFY(start());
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
    QTest::newRow("after an import") << Before::Import << true;
}

// "写入参数" writes the image the user loaded, or nothing: never the zeros of an image lost with a
// failed batch.
void WriteRuleTest::writeAllNeedsAWholeImage() {
    QFETCH(Before, before);
    QFETCH(bool, writesTheFile);
    QVERIFY(start());
    reach(before);
    QVERIFY(runToEnd([&] { window->parameterPage->findChild<QPushButton*>("pushButton_2")->click(); }));
    QCOMPARE(hex(board()), hex(writesTheFile ? fileImage() : boardImage()));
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

QTEST_MAIN(WriteRuleTest)
#include "tst_write_rule.moc"
