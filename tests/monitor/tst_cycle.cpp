/*
 * Checks three parts of the monitor without a window: the counting and texts of a batch's
 * progress, the texts and command bytes of the switch controls, and the requests of one read
 * cycle. The first two call the code directly and compare its results. The cycle test runs a real
 * link over a loopback transport, which records each request it serves. The recorded bytes are cut
 * into frames and compared, in order, with the expected list.
 */
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/batch_progress.h"
#include "monitor/read_cycle.h"
#include "monitor/switch_controls.h"
#include "support/loopback_link.h"

#include <QtTest>
#include <memory>

namespace {

// Given both to the simulated board and to the cycle, and seen as the leading 17 of every expected
// frame.
constexpr uint8_t ADDRESS = 0x17;

// "command data" of every frame in a byte stream; the data only where the cycle chooses it (the
// EEPROM offset, the switch byte), so that the framing of the plain reads stays the link's affair.
QStringList describeFrames(const QByteArray& stream) {
    QStringList frames;
    int at = 0;
    // Byte 3 is the data length, so a frame takes that many bytes plus the fixed overhead. The
    // loop ends when the rest is too short even for a frame without data.
    while (at + protocol::FRAME_OVERHEAD <= stream.size()) {
        const auto address = static_cast<uint8_t>(stream.at(at + 1));
        const auto command = static_cast<uint8_t>(stream.at(at + 2));
        const int length = static_cast<uint8_t>(stream.at(at + 3));
        const QByteArray data = stream.mid(at + protocol::HEADER_SIZE, length);
        const bool chosenData =
            command == CMD_READ_EEPROM || command == CMD_BALANCE_SWITCH || command == CMD_HEAT_SWITCH;
        // An EEPROM read at offset 16 becomes "17 ea 1000": address, command, then the two data
        // bytes with the low one first.
        QString text = QString::number(address, 16) + ' ' + QString::number(command, 16);
        if (chosenData)
            text += ' ' + QString::fromLatin1(data.toHex());
        frames.append(text);
        at += length + protocol::FRAME_OVERHEAD;
    }
    return frames;
}

} // namespace

class TestCycle : public QObject {
    Q_OBJECT
private slots:
    void progressCountsABatch();
    void progressIgnoresRepliesWhileIdle();
    void switchTexts_data();
    void switchTexts();
    void switchCommandBytes();
    void readCycleSendsTheTwentyRequestsInOrder();
};

void TestCycle::progressCountsABatch() {
    BatchProgress progress;
    progress.start(20);
    QCOMPARE(progress.format(), QString("0/20"));
    QCOMPARE(progress.maximum(), 20);
    // Replies 1 to 19 are merely counted; the twentieth, below, completes the batch.
    for (int reply = 1; reply < 20; ++reply)
        QCOMPARE(progress.advance(MODE_SINGLE_READ), BatchProgress::Counted);
    QCOMPARE(progress.format(), QString("19/20"));
    QCOMPARE(progress.value(), 19);

    QCOMPARE(progress.advance(MODE_SINGLE_READ), BatchProgress::Completed);
    QCOMPARE(progress.format(), QString("操作完成"));
    QCOMPARE(progress.value(), 20);

    // A reply beyond the batch reports Completed again, but the value stays at 20 instead of
    // running past the maximum.
    QCOMPARE(progress.advance(MODE_CYCLIC_READ), BatchProgress::Completed);
    QCOMPARE(progress.format(), QString("操作完成"));
    QCOMPARE(progress.value(), 20);

    progress.start(20);
    QCOMPARE(progress.format(), QString("0/20"));
    QCOMPARE(progress.value(), 0);
}

void TestCycle::progressIgnoresRepliesWhileIdle() {
    BatchProgress progress;
    progress.start(1);
    // Drops the started batch of 1 in favour of the idle 0/100.
    progress.reset();
    QCOMPARE(progress.advance(MODE_IDLE), BatchProgress::Ignored);
    QCOMPARE(progress.format(), QString("0/100"));
    QCOMPARE(progress.maximum(), 100);
    QCOMPARE(progress.value(), 0);
    // The mode passed in decides whether a reply counts: the same progress that ignored one while
    // idle counts this one, even without a new start().
    QCOMPARE(progress.advance(MODE_WRITE), BatchProgress::Counted);
    QCOMPARE(progress.format(), QString("1/100"));
}

void TestCycle::switchTexts_data() {
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("labels");
    QTest::addColumn<QStringList>("buttons");
    // 0x05 has bits 0 and 2 set, so the first and third switches are on. A button offers the
    // opposite of the present state: "关闭" for a switch that is on.
    QTest::newRow("0x05") << 0x05
                          << QStringList{"充电MOS 已开启", "放电MOS 已关闭", "预充功能 已开启",
                                         "预放功能 已关闭"}
                          << QStringList{"关闭", "开启", "关闭", "开启"};
    // The switches use the lower four bits, so 0xF0 shows all of them as off.
    QTest::newRow("upper bits only") << 0xF0
                                     << QStringList{"充电MOS 已关闭", "放电MOS 已关闭", "预充功能 已关闭",
                                                    "预放功能 已关闭"}
                                     << QStringList{"开启", "开启", "开启", "开启"};
}

void TestCycle::switchTexts() {
    QFETCH(int, flags);
    QFETCH(QStringList, labels);
    QFETCH(QStringList, buttons);
    QStringList shownLabels;
    QStringList shownButtons;
    // The expected lists rely on the order of this table, which is also the order of the bits.
    for (const switchcontrols::SwitchBit& entry : switchcontrols::switchBits()) {
        shownLabels.append(switchcontrols::stateText(entry, static_cast<uint8_t>(flags)));
        shownButtons.append(switchcontrols::buttonText(entry, static_cast<uint8_t>(flags)));
    }
    QCOMPARE(shownLabels, labels);
    QCOMPARE(shownButtons, buttons);
}

void TestCycle::switchCommandBytes() {
    QCOMPARE(switchcontrols::commandByte(true), protocol::SWITCH_ON);
    QCOMPARE(switchcontrols::commandByte(false), protocol::SWITCH_OFF);
}

void TestCycle::readCycleSendsTheTwentyRequestsInOrder() {
    auto loopback = std::make_unique<LoopbackTransport>();
    // The address and the recorder are set up before the move, because the link owns the transport
    // afterwards.
    loopback->model().setAddress(ADDRESS);
    // Declared before the link, so it outlives the transport that appends to it.
    QByteArray requests;
    connect(loopback.get(), &LoopbackTransport::served, this,
            [&requests](int, const QByteArray& request) { requests += request; });
    SerialPortManager link(std::move(loopback));
    QVERIFY(loopback::open(link));
    loopback::readReplies(link);
    QSignalSpy drained(&link, &SerialPortManager::ReadEepromEvent);
    QSignalSpy replies(&link, &SerialPortManager::callback);

    readcycle::queueRequests(link, ADDRESS);
    // The barrier is not among the queued requests; the link puts it in front when it starts
    // sending.
    QCOMPARE(link.queuedRequests(), readcycle::REQUEST_COUNT);
    link.StartSend();
    // By the time this signal arrives all 21 frames must have been served, since the comparison
    // below takes the whole record.
    QVERIFY(drained.wait());

    // The barrier goes first on the port just opened.
    const QStringList expected{
        "17 28",      "17 ea 1000", "17 ea a000", "17 ea b000", "17 ea 1001", "17 ea 1e01", "17 ea 2e01",
        "17 ea 3e01", "17 ea 4e01", "17 ea ba00", "17 ea c000", "17 ea 1d01", "17 24",      "17 25",
        "17 26",      "17 2b",      "17 28",      "17 27",      "17 2a",      "17 40 00",   "17 41 00",
    };
    QCOMPARE(describeFrames(requests), expected);
    // 21 frames but 20 replies: the answer to the barrier is not passed on. The second "17 28" is
    // the cycle's own version request, and its answer is.
    QCOMPARE(replies.count(), 20);
}

QTEST_GUILESS_MAIN(TestCycle)
#include "tst_cycle.moc"
