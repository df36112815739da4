// The live monitor of the real main window, driven headless against the simulated board (or a
// scripted one) through pseudo-terminals. Every expected value is taken from the reply bytes that
// crossed the wire, so the tests show that what the board said is what the window shows.

#include "app/uidemo01.h"
#include "history/csv_line.h"
#include "history/history_journal.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "link/port_reconnector.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/read_cycle.h"
#include "params/eeprom_map.h"
#include "session/board_session.h"
#include "sim/pty_board.h"
#include "support/board_window.h"
#include "support/indicator_probe.h"
#include "support/log_capture.h"
#include "support/out_of_range_settings.h"
#include "support/sim_process.h"
#include "widgets/carwidget.h"
#include "widgets/dialogs.h"
#include "widgets/imageswitch.h"

#include "ui_uidemo01.h"

#include <QElapsedTimer>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Lets the enum travel as a QTest data column, so QFETCH can hand it to
// imageSwitchFollowsTheBoard. The macro has to stand outside any namespace and before the first
// addColumn that uses the type.
Q_DECLARE_METATYPE(recordcells::Switch)

namespace {

// The indicator of every flag bit, byte by byte (charge protection, discharge protection, charge
// warning, discharge warning), bit 0 first; empty where a bit drives nothing.
const char* const INDICATORS[4][8] = {
    {"cd1", "cd2", "cd3", "cd4", "cd5", "", "", "cd8"},
    {"fd1", "fd2", "fd3", "fd4", "fd5", "fd6", "", "fd8"},
    {"cdyj1", "cdyj2", "cdyj3", "cdyj4", "", "", "", "cdyj8"},
    {"fdyj1", "fdyj2", "fdyj3", "fdyj4", "fdyj5", "fdyj6", "fdyj7", "fdyj8"},
};
// History column (from 1) of each flag byte.
const int FLAG_COLUMNS[4] = {11, 10, 13, 12};

// Labels of the eight temperatures, in the order of their bytes in the CMD_READ_ZH_IC reply: entry
// t belongs to data byte 8 + t.
const char* const TEMPERATURE_LABELS[8] = {"label_7",  "label_11", "label_15", "label_21",
                                           "label_24", "label_29", "label_31", "label_36"};

// The unsigned view keeps a byte such as 0xE4 at 228 instead of a negative char when it is shifted
// or joined into a word. The pointer borrows from the array and dies with it.
const uint8_t* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}

// Text form of a voltage in the history, three decimals kept even when they are zero: 3300 gives
// "3.300V".
QString volts(uint32_t millivolts) {
    return QString::number(millivolts / 1000.0, 'f', 3) + "V";
}

// Expected value for history columns that no reply has filled. A row has 53 texts, so one that
// holds just its number and time is followed by 51 of these.
QStringList emptyTexts(int count) {
    QStringList texts;
    for (int i = 0; i < count; ++i)
        texts << QString();
    return texts;
}

// A reply as the window received it: the data bytes, or for the switch commands the whole frame.
// A reply as the window saw it: its data bytes (the frame up to its data for the switch
// replies) and the progress bar right after it.
struct SeenReply {
    // Command byte of the reply; lastReplyIn searches by it.
    uint8_t cmd = 0;
    // Offsets differ by command: for ordinary replies index 0 is the first data byte, for the two
    // switch commands it is the first byte of the frame. That is why the switch state is read at
    // index 4 and not at 0.
    QByteArray bytes;
    // Copied while the signal is being delivered, because the bar has moved on by the time a test
    // looks at the list.
    QString progressAfter;
};

// Searches from the newest entry backwards, so after several cycles the latest answer wins. Gives
// null when the command was not answered. The result points into the list and is lost once the
// list grows or is cleared.
const SeenReply* lastReplyIn(const QVector<SeenReply>& list, uint8_t cmd) {
    for (auto it = list.crbegin(); it != list.crend(); ++it) {
        if (it->cmd == cmd)
            return &*it;
    }
    return nullptr;
}

// Goes through the translator in the window's own context, so the expected word follows whatever
// language is installed at the time of the call.
QString onOff(bool on) {
    return QCoreApplication::translate("UIDemo01", on ? "开启" : "关闭");
}

} // namespace

// Drives one window per test. QtTest runs the private slots in order of declaration, once per row
// where a slot has a _data partner, and calls cleanup after each run. The helpers sit under plain
// private so that the runner does not take them for tests. A typical test starts a board, opens
// the window on its port, clicks, waits for a link signal and then compares the widgets with the
// recorded replies.
class TestWindow : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void singleReadShowsTheBoardsValues();
    void cyclicReadPollsAtTheStoredInterval_data();
    void cyclicReadPollsAtTheStoredInterval();
    void storedSettingsOutOfRangeAreLoggedAtStartAndAfterASave_data();
    void storedSettingsOutOfRangeAreLoggedAtStartAndAfterASave();
    void closedPortRecordsNumberAndTimeOnly_data();
    void closedPortRecordsNumberAndTimeOnly();
    void cyclicReadOfASlowBoardKeepsEveryRowWhole();
    void cyclicReadOfASilentBoardFailsAfterThreeTimeouts();
    void silentBoardZeroesTheDisplaysButNotTheHistory();
    void lostPortIsReopenedAndCyclicReadingGoesOn();
    void settingsDialogStopsReopening();
    void switchBitToggle_data();
    void switchBitToggle();
    void switchShowsWhatTheBoardReadsBack();
    void imageSwitchFollowsTheBoard_data();
    void imageSwitchFollowsTheBoard();
    void languageSwitchRetranslatesTableAndHeaders();
    void repliesReachLabelsAndHistory_data();
    void repliesReachLabelsAndHistory();

private:
    bool startBoard(const QStringList& arguments = {});
    void openWindow(const QString& portName, int interval = 0, bool openPort = true);
    // Needs an open window: it dereferences the pointer, so it must not be called before
    // openWindow or after cleanup.
    BatteryPageView& page() { return *window->batteryPage; }
    const SeenReply* lastReply(uint8_t cmd) const;
    QVector<QPushButton*> actionButtons();

    void checkCells();
    void checkChipState(const LogCapture& log);
    void checkPackState(const LogCapture& log);
    void checkDesignData();
    void checkEepromValues();
    void checkGauge();
    void checkHistoryRow();
    QStringList expectedRow(int number, const QString& time, const QVector<SeenReply>& cycle);
    void checkAllZero();

    // Kept as a member because the board must outlive the test body until cleanup has closed the
    // window.
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<UIDemo01> window;
    // Filled by the connection made in openWindow, in order of arrival. It runs on over several
    // cycles; tests that want one cycle cut their part out of it.
    QVector<SeenReply> replies;
};

// A skip raised here skips the whole test case, so the tests that start the simulator do not each
// fail for want of its program.
void TestWindow::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
}

// Order matters. The responder goes first because tests install lambdas that hold references to
// their own locals, which are gone by now. The window goes before the board, so the teardown
// itself cannot look like a lost port. The replies go last, since the window's connection appends
// to them.
void TestWindow::cleanup() {
    Dialogs::setResponder({});
    window.reset();
    sim.reset();
    replies.clear();
}

// Returns the outcome instead of checking it: a QVERIFY in here would leave this helper alone and
// let the test go on without a board. It may be called again in one test, as the reopening test
// does to bring up a second board.
bool TestWindow::startBoard(const QStringList& arguments) {
    return startSim(sim, arguments);
}

// The window is built with its port closed, the recorder is connected, and the port is opened at
// the end, so even the first reply is recorded. Pass openPort = false for tests that want the link
// closed. An interval of 0 stands for one that is not set.
void TestWindow::openWindow(const QString& portName, int interval, bool openPort) {
    window = windowOnPort(portName, interval);
    // Connected after the window's own handler, so it sees each reply after the window has.
    connect(&window->session->link(), &SerialPortManager::callback, window.get(), [this](const Reply& reply) {
        // Switch replies are kept from the start of the frame, cut off after the data so that
        // nothing trailing is compared; all others are reduced to their payload.
        const uint8_t cmd = reply.command;
        const bool switchReply = cmd == CMD_BALANCE_SWITCH || cmd == CMD_HEAT_SWITCH;
        replies.append(
            {cmd,
             switchReply ? reply.frame.left(protocol::HEADER_SIZE + reply.dataLength()) : reply.payload(),
             window->ui->progressBar->format()});
    });
    if (openPort)
        window->session->openStored();
}

// Null when no such reply came, so callers verify the pointer before they read through it.
const SeenReply* TestWindow::lastReply(uint8_t cmd) const {
    return lastReplyIn(replies, cmd);
}

// The buttons that are locked while a batch runs and released when it ends, fails or is stopped.
// The stop button, pushButton_14, is left out because it has to stay usable during a read. A wrong
// object name would put a null pointer into the list and crash the loops over it.
QVector<QPushButton*> TestWindow::actionButtons() {
    return {page().findChild<QPushButton*>("pushButton_12"), page().findChild<QPushButton*>("pushButton_13"),
            page().findChild<QPushButton*>("pushButton_5"),  page().findChild<QPushButton*>("pushButton_9"),
            page().findChild<QPushButton*>("pushButton_10"), page().findChild<QPushButton*>("pushButton_11")};
}

// Reads one full batch of twenty requests and then compares every part of the display with the
// recorded replies.
void TestWindow::singleReadShowsTheBoardsValues() {
    QVERIFY(startBoard());
    openWindow(sim->portPath());
    QVERIFY(window->session->link().IsOpen());
    LogCapture log;
    // Set up before the click so that the end of the batch cannot be missed. The signal comes when
    // the queue has run empty.
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);

    // What follows up to the wait is checked without returning to the event loop, so it shows the
    // state the click itself leaves behind: counter at zero, buttons locked, history row already
    // added.
    page().findChild<QPushButton*>("pushButton_12")->click();
    QCOMPARE(window->ui->progressBar->format(), QString("0/20"));
    QCOMPARE(window->ui->progressBar->maximum(), 20);
    for (QPushButton* button : actionButtons())
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    // Stopping must remain possible while the other buttons are locked.
    QVERIFY(page().findChild<QPushButton*>("pushButton_14")->isEnabled());
    QCOMPARE(window->records->recordCount(), 1);

    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));
    // Twenty replies must give twenty texts: "1/20" up to "19/20", then the completion text in
    // place of "20/20". A lost reply, or one counted twice, would shift the list.
    QStringList progress;
    for (const SeenReply& reply : qAsConst(replies))
        progress << reply.progressAfter;
    QStringList expected;
    for (int count = 1; count < 20; ++count)
        expected << QString("%1/20").arg(count);
    expected << "操作完成";
    QCOMPARE(progress, expected);
    for (QPushButton* button : actionButtons())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    // The mode is not reset when a single read ends; it goes back to idle on a stop or a lost
    // port.
    QCOMPARE(window->opMode, int(MODE_SINGLE_READ));

    // A failed check inside these helpers returns from the helper alone. The test is marked as
    // failed but the remaining helpers still run, so one run can report several broken areas.
    checkCells();
    checkChipState(log);
    checkPackState(log);
    checkDesignData();
    checkEepromValues();
    checkGauge();
    checkHistoryRow();
    QCOMPARE(page().findChild<QLabel*>("label_38")->text(), QString("KLV-BMS-2.3.1"));
    // Eleven EEPROM reads fit the batch of twenty: the other nine are the chip state, current,
    // design data, version, three voltage blocks and two switches.
    QCOMPARE(log.count("CMD_READ_EEPROM"), 11);
}

// Joins the three voltage replies, 12 + 12 + 8 cells of 16 bits each, into one list of 32 and
// checks the window's array, the extremes and the table against it.
void TestWindow::checkCells() {
    const SeenReply* low = lastReply(CMD_READ_VOL_1_12);
    const SeenReply* middle = lastReply(CMD_READ_VOL_13_24);
    const SeenReply* high = lastReply(CMD_READ_VOL_25_32);
    QVERIFY(low && middle && high);
    QVector<uint16_t> cells;
    for (int k = 0; k < 12; ++k)
        cells << protocol::readU16(bytesOf(low->bytes) + 2 * k);
    for (int k = 0; k < 12; ++k)
        cells << protocol::readU16(bytesOf(middle->bytes) + 2 * k);
    for (int k = 0; k < 8; ++k)
        cells << protocol::readU16(bytesOf(high->bytes) + 2 * k);
    // The balancing mask follows the eight cells of the last block: 8 * 2 bytes puts it at offset
    // 16. Bit i belongs to cell i, counted from 0.
    const uint32_t mask = protocol::readU32(bytesOf(high->bytes) + 16);
    // The window keeps all 32 values, even those beyond the number of cells in use.
    for (int i = 0; i < 32; ++i)
        QCOMPARE(window->cellVoltage[i], cells[i]);

    // The number of cells in use comes from the EEPROM, not from the voltage replies, so this
    // check needs a finished batch with the EEPROM part read.
    const uint8_t* image = window->session->image().bytes();
    const int n = image[eeprommap::SECONDARY_SERIES] + image[eeprommap::MAIN_SERIES];
    // Guards the lines below: with n = 0 the iterators would point at the end and must not be
    // dereferenced, and with n above 32 the search would run past the list.
    QVERIFY2(n > 0 && n <= 32, qPrintable(QString::number(n)));
    // Limited to the first n cells, since an unused position reading 0 would otherwise become the
    // lowest cell.
    const auto [lowest, highest] = std::minmax_element(cells.cbegin(), cells.cbegin() + n);
    QCOMPARE(page().findChild<QLabel*>("label_10")->text(), QString("%1mV").arg(*highest));
    QCOMPARE(page().findChild<QLabel*>("label_14")->text(), QString("%1mV").arg(*lowest));
    QCOMPARE(page().findChild<QLabel*>("label_18")->text(), QString("%1mV").arg(*highest - *lowest));

    QTableWidget* table = page().findChild<QTableWidget*>("tableWidget");
    QCOMPARE(table->rowCount(), n);
    for (int i = 0; i < n; ++i) {
        QCOMPARE(table->item(i, 0)->text(), QString::number(i + 1));
        QCOMPARE(table->item(i, 1)->text(), QString::number(cells[i]));
        // The highest is tested first, so when all cells are equal every row is blue and none is
        // red.
        const QColor colour = cells[i] == *highest  ? QColor(0, 0, 255)
                              : cells[i] == *lowest ? QColor(255, 0, 0)
                                                    : QColor(0, 0, 0);
        QCOMPARE(table->item(i, 1)->foreground().color(), colour);
        QCOMPARE(table->item(i, 2)->text(), onOff((mask >> i) & 1));
    }
}

// The reply holds eight state bytes followed by eight temperatures. The temperatures are checked
// in the window's array and on the labels, the state bytes in the log.
void TestWindow::checkChipState(const LogCapture& log) {
    const SeenReply* chip = lastReply(CMD_READ_ZH_IC);
    QVERIFY(chip);
    const uint8_t* d = bytesOf(chip->bytes);
    for (int t = 0; t < 8; ++t) {
        // Each temperature is one signed byte: 0xF6 must come out as -10, not as 246.
        const int degrees = static_cast<int8_t>(d[8 + t]);
        QCOMPARE(window->temperature[t], static_cast<int8_t>(degrees));
        QCOMPARE(window->batteryPage->findChild<QLabel*>(TEMPERATURE_LABELS[t])->text(),
                 QString("%1℃").arg(degrees));
    }
    // Two digits with a leading zero, so the byte 5 is logged as "05".
    const auto hex = [d](int i) { return QString("%1").arg(int(d[i]), 2, 16, QChar('0')); };
    const QStringList chipLines{
        "==========IC STATE:========",
        QString("CONF: %1 BSTATUS1:%2 BSTATUS2: %3 BSTATUS3: %4").arg(hex(0), hex(1), hex(2), hex(3)),
        QString("BFLAG1: %1 BFLAG2: %2 RSTSTAT: %3 eeprom: %4").arg(hex(4), hex(5), hex(6), hex(7)),
        "===========================",
    };
    // Finds the heading and then compares four lines in a row, which also proves that no other
    // message was logged in between.
    const int first = log.lines.indexOf(chipLines.first());
    QVERIFY(first >= 0);
    QCOMPARE(log.lines.mid(first, 4), chipLines);
}

// Offsets used from this reply: signed current at 0, four flag bytes from 16, charge in percent at
// 20. The flags are checked both on the indicators and in the log.
void TestWindow::checkPackState(const LogCapture& log) {
    const SeenReply* pack = lastReply(CMD_READ_CURRENT_BA);
    QVERIFY(pack);
    const uint8_t* d = bytesOf(pack->bytes);
    const auto current = static_cast<int32_t>(protocol::readU32(d));
    QCOMPARE(page().findChild<QLabel*>("label_22")->text(), QString("%1%").arg(int(d[20])));
    // The window keeps just the low 16 bits of the current. A current of 70000 mA is 0x11170 and
    // would be kept as 0x1170, that is 4464.
    QCOMPARE(window->lastCurrent, static_cast<int16_t>(current & 0xFFFF));

    QStringList expectedChecked;
    for (int byte = 0; byte < 4; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // The second condition looks at the first character of the name: an empty name marks a
            // bit without an indicator, which may be set but must light nothing.
            if (((d[16 + byte] >> bit) & 1) && *INDICATORS[byte][bit])
                expectedChecked << INDICATORS[byte][bit];
        }
    }
    // The table is walked in bit order while the comparison is of whole lists, so the expected
    // names are put into sorted order first.
    expectedChecked.sort();
    QCOMPARE(checkedIndicators(*window->batteryPage), expectedChecked);

    // Zero counts as discharging; charging needs a current above 0.
    const QString state = current > 0 ? "充电" : "放电";
    QVERIFY(log.lines.contains(QString("cd: %1 FD: %2 cdYJ: %3 FDYJ: %4")
                                   .arg(int(d[16]))
                                   .arg(int(d[17]))
                                   .arg(int(d[18]))
                                   .arg(int(d[19]))));
    QVERIFY(log.lines.contains(QString("%1 %2").arg(current).arg(state)));
    const SeenReply* high = lastReply(CMD_READ_VOL_25_32);
    const uint8_t* image = window->session->image().bytes();
    QVERIFY(log.lines.contains(QString("battery count: %1")
                                   .arg(image[eeprommap::SECONDARY_SERIES] + image[eeprommap::MAIN_SERIES])));
    // The mask is logged in hexadecimal without padding, so 5 appears as 0x5.
    QVERIFY(log.lines.contains(QString("jh: 0x%1").arg(protocol::readU32(bytesOf(high->bytes) + 16), 0, 16)));
}

// Capacity at offset 0 and voltage at 4 are 32-bit values; the packed date at 20 and the number at
// 22 are 16-bit.
void TestWindow::checkDesignData() {
    const SeenReply* design = lastReply(CMD_READ_CAPACITOR);
    QVERIFY(design);
    const uint8_t* d = bytesOf(design->bytes);
    const uint16_t date = protocol::readU16(d + 20);
    QCOMPARE(page().findChild<QLabel*>("label_6")->text(), QString("%1mAh").arg(protocol::readU32(d)));
    QCOMPARE(page().findChild<QLabel*>("label_40")->text(), QString("%1mV").arg(protocol::readU32(d + 4)));
    // The date word holds the year from 1980 in its top 7 bits, the month in the next 4 and the
    // day in the low 5. 0x58A1 gives 44, 5 and 1, shown as "2024-5-1" without leading zeros. A
    // word of 0 gives "1980-0-0".
    QCOMPARE(page().findChild<QLabel*>("label_42")->text(),
             QString("%1-%2-%3").arg((date >> 9) + 1980).arg((date >> 5) & 15).arg(date & 31));
    QCOMPARE(page().findChild<QLabel*>("label_34")->text(), QString::number(protocol::readU16(d + 22)));
    // The design capacity is also published as a property of the window and must be the same raw
    // number, without its unit.
    QCOMPARE(window->property("designCap").toUInt(), protocol::readU32(d));
}

// Compares the labels with the session's EEPROM image and not with recorded replies, so it can
// also be used after a switch has been written or a change has been cancelled.
void TestWindow::checkEepromValues() {
    const uint8_t* image = window->session->image().bytes();
    QCOMPARE(page().findChild<QLabel*>("label_26")->text(),
             QString("%1mV").arg(protocol::readU16(image + eeprommap::BALANCE_START_VOLTAGE)));
    QCOMPARE(page().findChild<QLabel*>("label_148")->text(),
             QString("%1mV").arg(int(image[eeprommap::BALANCE_START_DIFFERENCE])));
    QCOMPARE(page().findChild<QLabel*>("label_149")->text(),
             QString("%1mV").arg(int(image[eeprommap::BALANCE_STOP_DIFFERENCE])));
    const uint8_t flags = image[eeprommap::SWITCH_FLAGS];
    QCOMPARE(window->switchFlags, flags);
    // Bits 0 to 3 of the switch byte stand for the four labels below, in the same order.
    const auto state = [flags](int bit) {
        return (flags >> bit) & 1 ? QString("已开启") : QString("已关闭");
    };
    QCOMPARE(page().findChild<QLabel*>("label_2")->text(), "充电MOS " + state(0));
    QCOMPARE(page().findChild<QLabel*>("label_4")->text(), "放电MOS " + state(1));
    QCOMPARE(page().findChild<QLabel*>("label_43")->text(), "预充功能 " + state(2));
    QCOMPARE(page().findChild<QLabel*>("label_46")->text(), "预放功能 " + state(3));
    // The button names the action, not the state: while bit 0 is set it offers to switch off.
    QCOMPARE(page().findChild<QPushButton*>("pushButton_10")->text(),
             flags & 1 ? QString("关闭") : QString("开启"));
}

// The gauge paints its values and has no text to read. A second gauge is therefore fed with the
// numbers of the replies and both are compared as images.
void TestWindow::checkGauge() {
    const SeenReply* pack = lastReply(CMD_READ_CURRENT_BA);
    const SeenReply* chip = lastReply(CMD_READ_ZH_IC);
    QVERIFY(pack && chip);
    const uint8_t* d = bytesOf(pack->bytes);
    CarWidget* gauge = page().findChild<CarWidget*>("widget_4");
    CarWidget expected;
    // Font and size must match the shown gauge, or the images would differ even with equal values.
    expected.setFont(gauge->font());
    expected.resize(gauge->size());
    expected.setSoc(d[20]);
    // The board sends millivolts and milliamperes, the gauge takes volts and amperes: 53200
    // becomes 53.2.
    expected.setVoltage(protocol::readU32(d + 4) / 1000.0);
    expected.setCurrent(static_cast<int32_t>(protocol::readU32(d)) / 1000.0);
    expected.setTemperatures(reinterpret_cast<const int8_t*>(bytesOf(chip->bytes) + 8));
    // Control picture without any values. If the window never fed its gauge, or the gauge did not
    // paint what it is given, the picture would equal this one.
    CarWidget untouched;
    untouched.setFont(gauge->font());
    untouched.resize(gauge->size());
    const QImage shown = gauge->grab().toImage();
    QVERIFY(shown != untouched.grab().toImage());
    QCOMPARE(shown, expected.grab().toImage());
}

// Assumes one single read: exactly one row, and the whole reply list belongs to it.
void TestWindow::checkHistoryRow() {
    QCOMPARE(window->records->recordCount(), 1);
    auto* view = window->findChild<QTableView*>("tableWidget_2");
    QVERIFY(view);
    QCOMPARE(view->model(), window->records);
    QCOMPARE(view->model()->columnCount(), 51);
    const QStringList row = window->records->rowTexts(0);
    // A row holds two texts more than the view has columns. expectedRow leaves these last two
    // empty.
    QCOMPARE(row.size(), 53);
    // The time cannot be predicted, so only its shape is checked and the recorded text is then put
    // into the expected row.
    QVERIFY2(QRegularExpression("^\\d\\d:\\d\\d:\\d\\d$").match(row[1]).hasMatch(), qPrintable(row[1]));
    const QStringList expected = expectedRow(1, row[1], replies);
    QCOMPARE(row, expected);
    // The switch images and the history are filled from the same two replies and must agree.
    QCOMPARE(page().findChild<ImageSwitch*>("imageSwitch1")->isChecked(), expected[13] == onOff(true));
    QCOMPARE(page().findChild<ImageSwitch*>("imageSwitch2")->isChecked(), expected[14] == onOff(true));
}

// The row a read cycle leaves when `cycle` holds its replies, as the board sent them.
QStringList TestWindow::expectedRow(int number, const QString& time, const QVector<SeenReply>& cycle) {
    // Takes the last answer to a command within the cycle. There is no null check, so the cycle
    // must contain an answer to every command used below. The pointers stay valid as long as the
    // caller's list does.
    const auto reply = [&cycle](uint8_t cmd) { return bytesOf(lastReplyIn(cycle, cmd)->bytes); };
    QStringList expected = emptyTexts(53);
    expected[0] = QString::number(number);
    expected[1] = time;
    const uint8_t* pack = reply(CMD_READ_CURRENT_BA);
    const auto current = static_cast<int32_t>(protocol::readU32(pack));
    expected[2] = volts(protocol::readU32(pack + 4));
    expected[3] = QString::number(current / 1000.0, 'f', 3) + "A";
    expected[4] = QString("%1%").arg(int(pack[20]));
    expected[5] = QString("%1mAh").arg(protocol::readU32(pack + 12));
    expected[8] = current > 0 ? "充电" : "放电";
    for (int byte = 0; byte < 4; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            // One column serves eight bits, and each set bit with an indicator overwrites the one
            // before, so the highest such bit gives the text. 0x81 in the last byte sets bits 0
            // and 7 and leaves the text of fdyj8.
            if (((pack[16 + byte] >> bit) & 1) && *INDICATORS[byte][bit])
                expected[FLAG_COLUMNS[byte] - 1] =
                    window->batteryPage->findChild<QRadioButton*>(INDICATORS[byte][bit])->text();
        }
    }
    const uint8_t* design = reply(CMD_READ_CAPACITOR);
    expected[6] = QString("%1mAh").arg(protocol::readU32(design));
    expected[7] = QString::number(protocol::readU16(design + 22));
    // In both switch replies bit 0x10 of frame byte 4 tells whether the switch is on.
    expected[13] = onOff(reply(CMD_HEAT_SWITCH)[4] & 0x10);
    expected[14] = onOff(reply(CMD_BALANCE_SWITCH)[4] & 0x10);
    const uint8_t* chip = reply(CMD_READ_ZH_IC);
    // Four of the eight temperatures go into the history: those at positions 0, 1, 4 and 5.
    const int recordedSensors[4] = {0, 1, 4, 5};
    for (int i = 0; i < 4; ++i)
        expected[15 + i] = QString("%1℃").arg(static_cast<int8_t>(chip[8 + recordedSensors[i]]));
    // Block and offset follow from the cell number: cell 30 lies in block 30 / 12 = 2, at byte 2 *
    // (30 % 12) = 12.
    const uint8_t* blocks[3] = {reply(CMD_READ_VOL_1_12), reply(CMD_READ_VOL_13_24),
                                reply(CMD_READ_VOL_25_32)};
    for (int cell = 0; cell < 32; ++cell)
        expected[19 + cell] = volts(protocol::readU16(blocks[cell / 12] + 2 * (cell % 12)));
    // The cells end at index 19 + 31 = 50; indices 51 and 52 stay empty.
    return expected;
}

// Stored seconds against the period the timer must use. Unset and unusable values both fall back
// to 3000 ms. 536870912 is 2^29, and times 1000 it is an exact multiple of 2^32, so a 32-bit
// product would wrap to 0.
void TestWindow::cyclicReadPollsAtTheStoredInterval_data() {
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("periodMs");
    QTest::newRow("interval unset") << 0 << 3000;
    QTest::newRow("interval 2 s") << 2 << 2000;
    // Its milliseconds would overflow the timer's int and poll without a pause.
    QTest::newRow("interval beyond the timer") << 536870912 << 3000;
}

// Follows cyclic reading from the click through one timer tick to the stop, and then waits for the
// answer that was still under way.
void TestWindow::cyclicReadPollsAtTheStoredInterval() {
    QFETCH(int, stored);
    QFETCH(int, periodMs);
    QVERIFY(startBoard());
    openWindow(sim->portPath(), stored);
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    QStringList progressAtTick;
    // Notes the progress text at the tick itself. Read after the wait below, it might already have
    // counted a reply of the new cycle.
    connect(window->pollTimer, &QTimer::timeout, window.get(),
            [&] { progressAtTick << window->ui->progressBar->format(); });

    page().findChild<QPushButton*>("pushButton_13")->click();
    QVERIFY(window->pollTimer->isActive());
    QCOMPARE(window->pollTimer->interval(), periodMs);
    QCOMPARE(window->opMode, int(MODE_CYCLIC_READ));
    // The first cycle does not wait for the timer: its first request is already on the wire.
    QCOMPARE(window->records->recordCount(), 1);
    QCOMPARE(sent.count(), 1);
    QCOMPARE(window->ui->progressBar->format(), QString("0/20"));

    // The allowance on top of the period keeps a slow machine from failing the test; the exact
    // period was checked on the timer above.
    QSignalSpy tick(window->pollTimer, &QTimer::timeout);
    QVERIFY(tick.wait(periodMs + BATCH_TIMEOUT_MS));
    QCOMPARE(window->records->recordCount(), 2);
    QCOMPARE(progressAtTick, QStringList{"0/20"});
    // The buttons stay locked from one cycle to the next, not just during the first.
    for (QPushButton* button : actionButtons())
        QVERIFY2(!button->isEnabled(), qPrintable(button->objectName()));
    // Here rows count from 0 and columns from 1, so this is the number text of the second row.
    QCOMPARE(window->records->recordText(1, 1), QString("2"));

    // A stop ends the polling, empties the queue and puts the bar back to its resting text, all
    // before the click returns. A request already sent cannot be called back.
    page().findChild<QPushButton*>("pushButton_14")->click();
    QVERIFY(!window->pollTimer->isActive());
    QCOMPARE(window->opMode, int(MODE_IDLE));
    QCOMPARE(window->session->link().queuedRequests(), 0);
    QCOMPARE(window->ui->progressBar->format(), QString("0/100"));
    for (QPushButton* button : actionButtons())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    // The reply to the request on the line is shown but not counted.
    QSignalSpy lateReply(&window->session->link(), &SerialPortManager::callback);
    QVERIFY(lateReply.wait(BATCH_TIMEOUT_MS));
    QCOMPARE(window->ui->progressBar->format(), QString("0/100"));
    QCOMPARE(window->ui->progressBar->value(), 0);
    QCOMPARE(window->records->recordCount(), 2);
}

void TestWindow::storedSettingsOutOfRangeAreLoggedAtStartAndAfterASave_data() {
    // The rows come from a shared helper and carry the key, the bad value and the note expected in
    // the log.
    addOutOfRangeSettingRows();
}

// Needs no board. The value is put into the store before the window exists, because the window
// reads its settings while it is constructed.
void TestWindow::storedSettingsOutOfRangeAreLoggedAtStartAndAfterASave() {
    QFETCH(QString, key);
    QFETCH(QVariant, stored);
    QFETCH(QString, note);
    QSettings store(settingsstore::organisation(), settingsstore::applicationName());
    // Begins with an empty store, so the one line expected below can only come from the key of
    // this row.
    store.clear();
    store.setValue(key, stored);
    store.sync();
    // Must be in place before the window is built, as the first message comes from its
    // constructor.
    LogCapture log;

    window = std::make_unique<UIDemo01>();
    QCOMPARE(log.lines.filter("out of range"), QStringList{outOfRangeLine(note)});
    // Holds for every row: whichever key is bad, the address in use is the default one.
    QCOMPARE(window->batteryAddress, int(protocol::DEFAULT_ADDRESS));

    // Loads the settings again as after a save. The bad value is still stored, so the message must
    // come a second time.
    window->onComChanged();
    QCOMPARE(log.lines.filter("out of range").size(), 2);
    // Leaves no bad value behind for the next test.
    store.clear();
}

// Both ways of starting a read must behave alike on a closed port.
void TestWindow::closedPortRecordsNumberAndTimeOnly_data() {
    QTest::addColumn<QString>("button");
    QTest::newRow("单次读取") << "pushButton_12";
    QTest::newRow("循环读取") << "pushButton_13";
}

// The read is started although nothing can be sent: a row is added with its number and time, and
// no reply ever fills the rest.
void TestWindow::closedPortRecordsNumberAndTimeOnly() {
    QFETCH(QString, button);
    openWindow("/dev/kelvane-no-such-port", 0, false);
    LogCapture log;
    window->batteryPage->findChild<QPushButton*>(button)->click();
    QCOMPARE(window->ui->progressBar->format(), QString("串口未打开"));
    QVERIFY(!window->pollTimer->isActive());
    // With no batch running there is nothing to lock the buttons for, and the user can try again.
    for (QPushButton* button : actionButtons())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    // The twenty requests are queued but stay there, since none could be sent.
    QCOMPARE(window->session->link().queuedRequests(), 20);
    QVERIFY(log.lines.contains("com not open, can't send"));
    QCOMPARE(window->records->recordCount(), 1);
    const QStringList row = window->records->rowTexts(0);
    QCOMPARE(row.at(0), QString("1"));
    QVERIFY(!row.at(1).isEmpty());
    QCOMPARE(row.mid(2), emptyTexts(51));
}

// Each cycle of twenty requests takes longer than the poll interval: ticks in between start no
// cycle of their own, and each row holds exactly the replies of its cycle.
void TestWindow::cyclicReadOfASlowBoardKeepsEveryRowWhole() {
    // Twenty answers at 200 ms each take at least 4 s, twice the poll interval of 2 s, so ticks
    // are bound to fall into a running batch.
    QVERIFY(startBoard({"--fault", "delay:ms=200"}));
    openWindow(sim->portPath(), 2);
    LogCapture log;
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    int mostQueued = 0;
    // Samples the queue at each tick. If a tick put a second batch on top of the running one, the
    // length would rise above the twenty of a single cycle.
    connect(window->pollTimer, &QTimer::timeout, window.get(),
            [&] { mostQueued = std::max(mostQueued, window->session->link().queuedRequests()); });

    page().findChild<QPushButton*>("pushButton_13")->click();
    // The third row is added when the third cycle starts, which means the first two are complete.
    // Those two are compared below.
    QTRY_COMPARE_WITH_TIMEOUT(window->records->recordCount(), 3, 3 * BATCH_TIMEOUT_MS);
    page().findChild<QPushButton*>("pushButton_14")->click();

    QVERIFY(log.count("batch still running, next read cycle due when it ends") >= 2);
    QVERIFY(mostQueued <= readcycle::REQUEST_COUNT);
    // The delay is meant to be slow but still in time; a timeout would bring repeats and spoil the
    // grouping of replies below.
    QCOMPARE(log.count("timeout"), 0);
    // Two equal frames in succession would mean that a request was sent again.
    for (int i = 1; i < sent.count(); ++i)
        QVERIFY2(sent[i] != sent[i - 1], qPrintable(sent[i].first().toByteArray().toHex()));
    QByteArray journalRows;
    for (int row = 0; row < 2; ++row) {
        const QStringList texts = window->records->rowTexts(row);
        // Works by position: row 0 owns replies 0 to 19 and row 1 owns 20 to 39. The link's
        // barrier exchange does not show up among the replies, so it does not shift the count.
        const QVector<SeenReply> cycle =
            replies.mid(row * readcycle::REQUEST_COUNT, readcycle::REQUEST_COUNT);
        QCOMPARE(texts, expectedRow(row + 1, texts[1], cycle));
        // Joined in order, so the search in the journal also proves that the two rows stand next
        // to each other and in the right sequence.
        journalRows += csvLine(texts);
    }
    QVERIFY(window->journal);
    QFile journal(window->journal->filePath());
    QVERIFY(journal.open(QIODevice::ReadOnly));
    // Earlier windows of this run write to the same journal.
    QVERIFY(journal.readAll().contains(journalRows));
}

// Silent from the first request on: the ticks at 2 s and 4 s come while it is still on the line.
void TestWindow::cyclicReadOfASilentBoardFailsAfterThreeTimeouts() {
    // The board takes requests but answers none, so the link has to give up by itself while the
    // poll timer is running.
    QVERIFY(startBoard({"--fault", "silent"}));
    openWindow(sim->portPath(), 2);
    LogCapture log;
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    QSignalSpy failed(&window->session->link(), &SerialPortManager::OpFailEvent);
    int mostQueued = 0;
    // The ticks that come during the timeouts must not add a batch to the one that is waiting.
    connect(window->pollTimer, &QTimer::timeout, window.get(),
            [&] { mostQueued = std::max(mostQueued, window->session->link().queuedRequests()); });

    page().findChild<QPushButton*>("pushButton_13")->click();
    QVERIFY(failed.wait(BATCH_TIMEOUT_MS));
    QCOMPARE(window->ui->progressBar->format(), QString("操作失败"));
    // A failed batch also ends cyclic reading, otherwise the next tick would start on the silent
    // board again.
    QVERIFY(!window->pollTimer->isActive());
    // The sends add up to exactly the allowed number of timeouts; no further request follows the
    // last one.
    QCOMPARE(sent.count(), SerialPortManager::MAX_TIMEOUTS);
    // The first exchange on the port just opened is the barrier.
    QCOMPARE(log.count("barrier timeout"), SerialPortManager::MAX_BARRIER_TIMEOUTS);
    QVERIFY(mostQueued <= readcycle::REQUEST_COUNT);
    // The rest of the batch is dropped on failure and does not stay queued for a later read.
    QCOMPARE(window->session->link().queuedRequests(), 0);
    // The ticks in between added no rows, and the row of the failed cycle has nothing but its
    // number and time.
    QCOMPARE(window->records->recordCount(), 1);
    QCOMPARE(window->records->rowTexts(0).mid(2), emptyTexts(51));
}

void TestWindow::silentBoardZeroesTheDisplaysButNotTheHistory() {
    // Silent from the first request of the second cycle on (the barrier and 20 requests before).
    QVERIFY(startBoard({"--fault", "silent:n=22"}));
    openWindow(sim->portPath());
    QVERIFY(singleRead(*window));
    // Shows that there was something on display, without which the zero check below would prove
    // nothing.
    QVERIFY(page().findChild<QTableWidget*>("tableWidget")->rowCount() > 0);
    // Kept to show later that clearing the displays does not touch a finished row.
    const QStringList firstRow = window->records->rowTexts(0);
    QSignalSpy failed(&window->session->link(), &SerialPortManager::OpFailEvent);

    QElapsedTimer clock;
    clock.start();
    page().findChild<QPushButton*>("pushButton_12")->click();
    QVERIFY(failed.wait(BATCH_TIMEOUT_MS));
    // A lower bound on the time: the failure must come from waiting through the timeouts and not
    // at once.
    QVERIFY2(clock.elapsed() >= 2500, qPrintable(QString::number(clock.elapsed())));
    QCOMPARE(window->ui->progressBar->format(), QString("操作失败"));
    QVERIFY(!window->pollTimer->isActive());
    QCOMPARE(window->session->link().queuedRequests(), 0);
    for (QPushButton* button : actionButtons())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    checkAllZero();

    QCOMPARE(window->records->recordCount(), 2);
    QCOMPARE(window->records->rowTexts(0), firstRow);
    QCOMPARE(window->records->rowTexts(1).mid(2), emptyTexts(51));
    // Clearing the displays must leave recording on, or later cycles would leave no values in the
    // history.
    QVERIFY(window->records->recordEnabled());
}

// The cleared state is that of replies full of zeros, so values keep their units ("0mV", "0%") and
// the date reads 1980-0-0. The version label is the exception and is empty.
void TestWindow::checkAllZero() {
    for (const char* name : TEMPERATURE_LABELS)
        QCOMPARE(window->batteryPage->findChild<QLabel*>(name)->text(), QString("0℃"));
    for (QLabel* label : {page().findChild<QLabel*>("label_10"), page().findChild<QLabel*>("label_14"),
                          page().findChild<QLabel*>("label_18"), page().findChild<QLabel*>("label_40"),
                          page().findChild<QLabel*>("label_26"), page().findChild<QLabel*>("label_148"),
                          page().findChild<QLabel*>("label_149")})
        QCOMPARE(label->text(), QString("0mV"));
    QCOMPARE(page().findChild<QLabel*>("label_22")->text(), QString("0%"));
    QCOMPARE(page().findChild<QLabel*>("label_6")->text(), QString("0mAh"));
    QCOMPARE(page().findChild<QLabel*>("label_34")->text(), QString("0"));
    QCOMPARE(page().findChild<QLabel*>("label_42")->text(), QString("1980-0-0"));
    QCOMPARE(page().findChild<QLabel*>("label_38")->text(), QString());
    QCOMPARE(checkedIndicators(*window->batteryPage), QStringList());
    QCOMPARE(page().findChild<QTableWidget*>("tableWidget")->rowCount(), 0);
    // Two of the four switch labels stand for the rest; the byte they are drawn from is compared
    // just below.
    QCOMPARE(page().findChild<QLabel*>("label_2")->text(), QString("充电MOS 已关闭"));
    QCOMPARE(page().findChild<QLabel*>("label_46")->text(), QString("预放功能 已关闭"));
    QCOMPARE(window->switchFlags, uint8_t(0));
    QCOMPARE(window->lastCurrent, int16_t(0));
    QCOMPARE(window->cellVoltage, livedata::CellVoltages{});
    QCOMPARE(window->temperature, livedata::Temperatures{});
    // A new gauge shows what zero looks like; with equal font and size the cleared one must match
    // it pixel for pixel.
    CarWidget zero;
    zero.setFont(page().findChild<CarWidget*>("widget_4")->font());
    zero.resize(page().findChild<CarWidget*>("widget_4")->size());
    QCOMPARE(page().findChild<CarWidget*>("widget_4")->grab().toImage(), zero.grab().toImage());
}

// The board goes away in the middle of cyclic reading; another one comes up under the same name
// (a link that the test moves) and the window opens it again and reads on.
void TestWindow::lostPortIsReopenedAndCyclicReadingGoesOn() {
    // The board hangs up at the first request of the second cycle (after the barrier and 20).
    QVERIFY(startBoard({"--fault", "hangup:n=22"}));
    // The simulator's port has a different name on each start. A link in a private directory gives
    // the window one fixed name to reopen.
    QTemporaryDir dir;
    const QString name = dir.filePath("ttyKELVANE");
    QVERIFY(QFile::link(sim->portPath(), name));
    openWindow(name, 1);
    QSignalSpy lost(&window->session->link(), &SerialPortManager::PortLostEvent);
    LogCapture log;
    page().findChild<QPushButton*>("pushButton_13")->click();
    QVERIFY(lost.wait(BATCH_TIMEOUT_MS));
    // While the port is away the window looks stopped: timer off, mode idle, buttons released.
    // That cyclic reading was on has to be remembered elsewhere for it to resume.
    QVERIFY(!window->pollTimer->isActive());
    QCOMPARE(window->opMode, int(MODE_IDLE));
    QCOMPARE(window->ui->progressBar->format(), QString("操作失败"));
    QCOMPARE(window->ui->label->text(), name + " 串口已关闭");
    for (QPushButton* button : actionButtons())
        QVERIFY2(button->isEnabled(), qPrintable(button->objectName()));
    // Taken before the new board appears, as the number of rows at the time of the loss is not
    // fixed.
    const int rows = window->records->recordCount();

    QVERIFY(startBoard());
    // The old link has to go first, because creating a link fails while the name exists.
    QVERIFY(QFile::remove(name));
    QVERIFY(QFile::link(sim->portPath(), name));
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->label->text(), name + " 串口已重新连接", BATCH_TIMEOUT_MS);
    QVERIFY(window->session->link().IsOpen());
    // The mode is back without a click: the window resumed the reading it had lost.
    QCOMPARE(window->opMode, int(MODE_CYCLIC_READ));
    // Two more rows prove that polling continues, where one could come from a single read after
    // the reopening.
    QTRY_VERIFY_WITH_TIMEOUT(window->records->recordCount() >= rows + 2, BATCH_TIMEOUT_MS);
    // The attempts repeat every second, yet the loss and the return are each logged once.
    QCOMPARE(log.count("port lost, reopening every second"), 1);
    QCOMPARE(log.count("port reopened"), 1);
    QCOMPARE(log.count("open com handler"), 0);
}

// Opening the settings stops the attempts: the user takes the port in hand.
void TestWindow::settingsDialogStopsReopening() {
    // The board hangs up on the very first request it receives, so a single click is enough to
    // lose the port.
    QVERIFY(startBoard({"--fault", "hangup:n=1"}));
    openWindow(sim->portPath(), 1);
    QSignalSpy lost(&window->session->link(), &SerialPortManager::PortLostEvent);
    page().findChild<QPushButton*>("pushButton_12")->click();
    QVERIFY(lost.wait(BATCH_TIMEOUT_MS));
    // Precondition of the test: attempts must be under way, or the dialog would have nothing to
    // stop.
    QVERIFY(window->session->isReopening());
    // Starts as true, so the test also fails if the dialog is never asked for.
    bool tryingWhileOpen = true;
    Dialogs::setResponder([&](const Dialogs::Request&) {
        // Read from inside the dialog call, which shows that the attempts end before the dialog
        // opens and not after it closes.
        tryingWhileOpen = window->session->isReopening();
        return Dialogs::Answer{};
    });
    window->openPortSettings();
    QVERIFY(!tryingWhileOpen);
    // Closing the dialog does not start the attempts again either.
    QVERIFY(!window->session->isReopening());
}

// Which button flips which bit of the switch byte, and whether the user agrees to the question.
// One row covers the cancelled case.
void TestWindow::switchBitToggle_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("bit");
    QTest::addColumn<bool>("confirmed");
    QTest::newRow("charge MOS confirmed") << "pushButton_10" << 0 << true;
    QTest::newRow("discharge MOS cancelled") << "pushButton_11" << 1 << false;
    QTest::newRow("pre-charge confirmed") << "pushButton_5" << 2 << true;
    QTest::newRow("pre-discharge confirmed") << "pushButton_9" << 3 << true;
}

// Follows a click through the question, the write and the read-back to the display.
void TestWindow::switchBitToggle() {
    QFETCH(QString, button);
    QFETCH(int, bit);
    QFETCH(bool, confirmed);
    QVERIFY(startBoard());
    openWindow(sim->portPath());
    // The window must know the current switch byte before a bit of it can be flipped.
    QVERIFY(singleRead(*window));
    const uint8_t before = window->switchFlags;
    QList<Dialogs::Request> asked;
    Dialogs::setResponder([&](const Dialogs::Request& request) {
        asked << request;
        return Dialogs::Answer{confirmed, QString()};
    });
    // Both spies are set up after the first read, so they count only what the toggle causes.
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);

    window->batteryPage->findChild<QPushButton*>(button)->click();
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Dialogs::Kind::Question);
    // A refused question must leave no trace: nothing sent, nothing queued, and the display
    // unchanged.
    if (!confirmed) {
        QCOMPARE(window->switchFlags, before);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(window->session->link().queuedRequests(), 0);
        checkEepromValues();
        return;
    }
    // Exactly one bit changes. With 0x03 before and bit 2, the new byte is 0x07; the other
    // switches keep their state.
    const auto after = static_cast<uint8_t>(before ^ (1 << bit));
    QCOMPARE(sent.count(), 1);
    const QByteArray write = sent[0][0].toByteArray();
    QCOMPARE(uint8_t(write[2]), uint8_t(CMD_WRITE_EEPROM));
    // The last data byte carries the whole switch byte, so a stale value in the window would also
    // overwrite the other switches on the board.
    QCOMPARE(write.mid(protocol::HEADER_SIZE, write[3]),
             QByteArray::fromHex("a91d01") + QByteArray(1, static_cast<char>(after)));
    QCOMPARE(window->opMode, int(MODE_PARAM_READ));
    // The write and its read-back are counted as one batch.
    QCOMPARE(window->ui->progressBar->format(), QString("0/2"));

    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));
    QCOMPARE(sent.count(), 2);
    // The second frame is a read of the same place, so the final display rests on the board's
    // answer and not on the value that was written.
    QCOMPARE(sent[1][0].toByteArray(),
             protocol::buildFrame(0x16, CMD_READ_EEPROM, QByteArray::fromHex("1d01")));
    QCOMPARE(window->ui->progressBar->format(), QString("操作完成"));
    QCOMPARE(window->switchFlags, after);
    checkEepromValues();

    // A new read shows the byte the board keeps now.
    QVERIFY(singleRead(*window));
    QCOMPARE(window->switchFlags, after);
}

// Uses a board inside the test process, because its memory has to be prepared and the write it
// receives inspected.
void TestWindow::switchShowsWhatTheBoardReadsBack() {
    // A board that acknowledges the write of its switch byte but keeps the charge MOS on.
    constexpr uint8_t KEPT = 0x01;
    PtyBoard board;
    uint8_t image[protocol::EEPROM_SIZE];
    // Starts from the model's own contents and changes one byte, so everything else the window
    // reads stays plausible.
    std::copy_n(board.model().eeprom(), protocol::EEPROM_SIZE, image);
    image[eeprommap::SWITCH_FLAGS] = KEPT;
    board.model().loadImage(image);
    FaultRule forgetWrites;
    QString error;
    // With this fault the board answers a write as usual but does not store it.
    QVERIFY(FaultRule::parse("forget-write", &forgetWrites, &error));
    board.addFault(forgetWrites);
    QByteArray written;
    // Keeps the data of the latest write, cut out by the length byte at index 3. The connection is
    // tied to the local board and ends with it.
    connect(&board, &PtyBoard::served, this, [&written](int, const QByteArray& request) {
        if (static_cast<uint8_t>(request[2]) == CMD_WRITE_EEPROM)
            written = request.mid(protocol::HEADER_SIZE, static_cast<uint8_t>(request[3]));
    });
    QVERIFY2(board.open(&error), qPrintable(error));
    openWindow(board.portName());
    QVERIFY(window->session->link().IsOpen());
    // The window shows the charge MOS on; the job reads the board's byte before it writes.
    window->switchFlags = KEPT;
    window->showSwitchState();
    // The switch buttons come on with the first stop or finished read.
    page().findChild<QPushButton*>("pushButton_14")->click();
    QCOMPARE(page().findChild<QLabel*>("label_2")->text(), QString("充电MOS 已开启"));
    Dialogs::setResponder([](const Dialogs::Request&) { return Dialogs::Answer{true, QString()}; });
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);

    page().findChild<QPushButton*>("pushButton_10")->click();
    QTRY_COMPARE_WITH_TIMEOUT(window->ui->progressBar->format(), QString("操作完成"), 2 * BATCH_TIMEOUT_MS);
    // Two batches run empty: the read that comes before the write, then the write together with
    // its read-back.
    QCOMPARE(drained.count(), 2);
    // The write asked for 0x01 with bit 0 flipped, which is 0x00, so the window did request the
    // change.
    QCOMPARE(written, QByteArray::fromHex("a91d0100"));
    // The display still shows 0x01: the byte read back wins over the one that was sent.
    QCOMPARE(window->switchFlags, KEPT);
    QCOMPARE(page().findChild<QLabel*>("label_2")->text(), QString("充电MOS 已开启"));
    QCOMPARE(page().findChild<QPushButton*>("pushButton_10")->text(), QString("关闭"));
}

// The columns count from 1, so 14 and 15 are the entries 13 and 14 of expectedRow.
void TestWindow::imageSwitchFollowsTheBoard_data() {
    QTest::addColumn<recordcells::Switch>("which");
    QTest::addColumn<int>("command");
    QTest::addColumn<int>("column");
    QTest::newRow("heating") << recordcells::Switch::Heating << int(CMD_HEAT_SWITCH) << 14;
    QTest::newRow("balancing") << recordcells::Switch::Balancing << int(CMD_BALANCE_SWITCH) << 15;
}

// Switches on and then off again, and compares the image, the frame sent and the state bit in the
// reply each time.
void TestWindow::imageSwitchFollowsTheBoard() {
    QFETCH(recordcells::Switch, which);
    QFETCH(int, command);
    QFETCH(int, column);
    QVERIFY(startBoard());
    openWindow(sim->portPath());
    ImageSwitch* image = which == recordcells::Switch::Heating
                             ? page().findChild<ImageSwitch*>("imageSwitch1")
                             : page().findChild<ImageSwitch*>("imageSwitch2");
    QVERIFY(!image->isChecked());
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);

    for (const bool on : {true, false}) {
        // Counted before the click, so the wait below is for the answer to this click.
        const int answered = replies.size();
        QTest::mouseClick(image, Qt::LeftButton);
        // The image flips with the click, before any answer; the same check after the reply shows
        // that the board's state confirms it.
        QCOMPARE(image->isChecked(), on);
        QCOMPARE(window->opMode, int(MODE_WRITE));
        QCOMPARE(window->ui->progressBar->format(), QString("0/1"));
        // The recorder runs after the window's handler, so once the list has grown the window has
        // already processed the reply.
        QTRY_COMPARE_WITH_TIMEOUT(replies.size(), answered + 1, BATCH_TIMEOUT_MS);
        // The first switch on the port just opened follows the link's barrier.
        const QByteArray request = sent.last().at(0).toByteArray();
        QCOMPARE(request, protocol::buildFrame(0x16, static_cast<uint8_t>(command),
                                               QByteArray(1, static_cast<char>(on ? 0x5A : 0xA5))));
        QCOMPARE(replies.last().cmd, uint8_t(command));
        QCOMPARE(bool(replies.last().bytes[4] & 0x10), on);
        QCOMPARE(image->isChecked(), on);
        QCOMPARE(window->ui->progressBar->format(), QString("操作完成"));
    }
    // Before the first read cycle there is no history row to record into.
    QCOMPARE(window->records->recordCount(), 0);

    // The loop ended with the switch off, so a full read must find it off on the board and record
    // it as such.
    QVERIFY(singleRead(*window));
    QVERIFY(!image->isChecked());
    QCOMPARE(window->records->recordText(0, column), QString("关闭"));
}

// Switches to English and back. Table, headers and switch images must follow, while recorded rows
// must not change.
void TestWindow::languageSwitchRetranslatesTableAndHeaders() {
    QVERIFY(startBoard());
    openWindow(sim->portPath());
    QVERIFY(singleRead(*window));
    const uint32_t mask = protocol::readU32(bytesOf(lastReply(CMD_READ_VOL_25_32)->bytes) + 16);
    QTableWidget* table = page().findChild<QTableWidget*>("tableWidget");
    const int rows = table->rowCount();
    QVERIFY(rows > 0);
    QAbstractItemModel* history = window->historyPage->findChild<QTableView*>("tableWidget_2")->model();
    // Text of the state column as it was recorded; it must survive the change of language word for
    // word.
    const QString recordedState = window->records->recordText(0, 9);

    window->switchLanguage();
    QVERIFY(window->isEnglish());
    QCOMPARE(QCoreApplication::translate("UIDemo01", "开启"), QString("Open"));
    QCOMPARE(QCoreApplication::translate("UIDemo01", "关闭"), QString("Close"));
    // Retried for a while, so the header may be updated from the event loop and not within the
    // call. The next check rules out a missing translation, which would return the Chinese text.
    QTRY_COMPARE(history->headerData(0, Qt::Horizontal).toString(),
                 QCoreApplication::translate("UIDemo01", "序号"));
    QVERIFY(history->headerData(0, Qt::Horizontal).toString() != QString("序号"));
    // Section 50 is the last cell column. The number is appended to the translated word, so one
    // translation serves all 32 cells.
    QCOMPARE(history->headerData(50, Qt::Horizontal).toString(),
             QCoreApplication::translate("UIDemo01", "电池") + "32");
    for (int i = 0; i < rows; ++i)
        QCOMPARE(table->item(i, 2)->text(), QString((mask >> i) & 1 ? "Open" : "Close"));
    // Flipped once, not once by the window and again by the page.
    QCOMPARE(page().findChild<ImageSwitch*>("imageSwitch1")->buttonStyle(), ImageSwitch::ButtonStyle_3);
    QCOMPARE(page().findChild<ImageSwitch*>("imageSwitch2")->buttonStyle(), ImageSwitch::ButtonStyle_3);
    QCOMPARE(window->records->recordText(0, 9), recordedState);

    // The way back must restore the original texts and pictures, which shows that nothing is
    // translated twice.
    window->switchLanguage();
    QVERIFY(!window->isEnglish());
    QTRY_COMPARE(history->headerData(0, Qt::Horizontal).toString(), QString("序号"));
    QCOMPARE(history->headerData(50, Qt::Horizontal).toString(), QString("电池32"));
    for (int i = 0; i < rows; ++i)
        QCOMPARE(table->item(i, 2)->text(), QString((mask >> i) & 1 ? "开启" : "关闭"));
    QCOMPARE(page().findChild<ImageSwitch*>("imageSwitch1")->buttonStyle(), ImageSwitch::ButtonStyle_2);
    QCOMPARE(page().findChild<ImageSwitch*>("imageSwitch2")->buttonStyle(), ImageSwitch::ButtonStyle_2);
}

// Hand-made replies for edge cases the simulator does not produce on its own. Each row names the
// label and history column to look at; a column of 0 means that nothing is recorded.
void TestWindow::repliesReachLabelsAndHistory_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("recorded");
    QTest::addColumn<QStringList>("checked");

    // Builds 24 data bytes, low byte first: the current, d0cf0000 for 53200 mV, a zero word,
    // 10270000 for 10000, the four flag bytes, 0x57 for 87 %, and three bytes of filling.
    const auto pack = [](const char* current, const char* flags) {
        return QByteArray::fromHex(QByteArray(current) + "d0cf0000" + "00000000" + "10270000" + flags + "57" +
                                   "000000");
    };
    // a0860100 is 100000 and 00c80000 is 51200. The 24 zero digits are 12 bytes, which puts the
    // date at offset 20 and 0c00, the number 12, at offset 22.
    const auto design = [](const char* date) {
        return QByteArray::fromHex(QByteArray("a0860100") + "00c80000" + QByteArray(24, '0') + date + "0c00");
    };
    // 0x61 sets bits 0, 5 and 6. Bits 5 and 6 have no indicator, so only cd1 lights and its text
    // is recorded.
    QTest::newRow("charge protection 0x61")
        << int(CMD_READ_CURRENT_BA) << pack("00000000", "61000000") << "label_22"
        << "87%" << 11 << "过流" << QStringList{"cd1"};
    // 0x81 sets bits 0 and 7. Both indicators light, but the single history column keeps the text
    // of the higher one.
    QTest::newRow("discharge warning 0x81")
        << int(CMD_READ_CURRENT_BA) << pack("00000000", "00000081") << "label_22"
        << "87%" << 12 << "电池低电压" << QStringList{"fdyj1", "fdyj8"};
    // This row and the next enclose the limit: 0 is still discharging, 1 mA is already charging.
    QTest::newRow("current 0 mA discharges")
        << int(CMD_READ_CURRENT_BA) << pack("00000000", "00000000") << "label_22"
        << "87%" << 9 << "放电" << QStringList();
    QTest::newRow("current 1 mA charges")
        << int(CMD_READ_CURRENT_BA) << pack("01000000", "00000000") << "label_22"
        << "87%" << 9 << "充电" << QStringList();
    // The bytes a1 58 form the word 0x58A1.
    QTest::newRow("date word 0x58A1") << int(CMD_READ_CAPACITOR) << design("a158") << "label_42"
                                      << "2024-5-1" << 7 << "100000mAh" << QStringList();
    QTest::newRow("date word 0") << int(CMD_READ_CAPACITOR) << design("0000") << "label_42"
                                 << "1980-0-0" << 8 << "12" << QStringList();
    // The first byte is the length. It is 0, so the letters ABC behind it must not appear.
    QTest::newRow("version of length 0")
        << int(CMD_READ_VERSION) << QByteArray::fromHex("00414243000000000000000000000000") << "label_38"
        << "" << 0 << "" << QStringList();
    // No EEPROM has been read here, so both series counts are 0: no table rows and a difference of
    // 0 mV. The cells are recorded all the same: e40c is 3300, and column 44 is cell 25, the first
    // of this block.
    QTest::newRow("series counts that add to 0")
        << int(CMD_READ_VOL_25_32) << QByteArray::fromHex("e40ce40ce40ce40ce40ce40ce40ce40c05000000")
        << "label_18"
        << "0mV" << 44 << "3.300V" << QStringList();
}

// Feeds one reply straight into the link's signal, the same way a received one reaches the window,
// without a board or an open port.
void TestWindow::repliesReachLabelsAndHistory() {
    QFETCH(int, command);
    QFETCH(QByteArray, data);
    QFETCH(QString, label);
    QFETCH(QString, shown);
    QFETCH(int, column);
    QFETCH(QString, recorded);
    QFETCH(QStringList, checked);
    openWindow("/dev/kelvane-no-such-port", 0, false);
    // Replies are written into the current row and do not create one, so a row has to exist first.
    window->records->addRow();
    // Gives the label a text to lose; otherwise the empty version could not be told from a label
    // that was never touched.
    page().findChild<QLabel*>("label_38")->setText("before");

    emit window->session->link().callback(Reply::fromFrame(
        protocol::buildFrame(protocol::DEFAULT_ADDRESS, static_cast<uint8_t>(command), data)));
    QCOMPARE(window->batteryPage->findChild<QLabel*>(label)->text(), shown);
    if (column > 0)
        QCOMPARE(window->records->recordText(0, column), recorded);
    if (command == CMD_READ_CURRENT_BA)
        QCOMPARE(checkedIndicators(*window->batteryPage), checked);
    if (command == CMD_READ_VOL_25_32)
        QCOMPARE(page().findChild<QTableWidget*>("tableWidget")->rowCount(), 0);
}

// Supplies main with the application object the widgets need. The moc output is included below
// because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestWindow)
#include "tst_monitor_window.moc"
