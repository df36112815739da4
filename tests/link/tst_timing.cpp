/*
 * Drives a SerialPortManager over a loopback line to a board that never answers. Most tests supply
 * the missing events themselves: OnReplyTimeout for the reply timer running out and ReceiveData
 * for an answer. They follow a request from StartSend through up to three writings to its answer
 * or to OpFailEvent. They also check when a barrier goes out first, a read whose own answer shows
 * that older answers have gone by. A port just opened begins with a barrier, so tests that want a
 * queued request on the line call startInStep first.
 */
#include "link/serial_port_manager.h"
#include "session/board_image.h"
#include "support/log_capture.h"
#include "support/loopback_link.h"
#include "support/reply_frames.h"
#include "support/silent_board.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

using namespace protocol;

namespace {

constexpr uint8_t ADDR = 0x16;

// image must point to at least EEPROM_SIZE readable bytes.
bool isAllZero(const uint8_t* image) {
    return std::all_of(image, image + EEPROM_SIZE, [](uint8_t b) { return b == 0; });
}

using replyframes::versionReply;
using replyframes::zeroReply;

QByteArray request(uint8_t cmd) {
    return buildFrame(ADDR, cmd, QByteArray(1, '\0'));
}
// The pointer leads into the frame's own storage, so the frame must outlive its use and stay
// unchanged meanwhile.
const uint8_t* bytesOf(const QByteArray& frame) {
    return reinterpret_cast<const uint8_t*>(frame.constData());
}

// A manager on an open line to a board that never answers.
struct OpenLink {
    explicit OpenLink(const SerialParameters& parameters = SerialParameters()) {
        opened = loopback::open(manager, parameters);
    }
    LoopbackTransport& board() { return loopback::board(manager); }
    // Each byte of commands is one command code. A block read goes through ReadEeprom because its
    // request carries an offset, here 0; the others carry a single zero byte.
    void queue(const QByteArray& commands) {
        for (char cmd : commands) {
            if (static_cast<uint8_t>(cmd) == CMD_READ_EEPROM)
                manager.ReadEeprom(ADDR, 0);
            else
                queueFrame(request(static_cast<uint8_t>(cmd)));
        }
    }
    void queueFrame(const QByteArray& frame) { manager.AddBufToQueue(bytesOf(frame), frame.size()); }
    // Starts the batch and answers the barrier that goes first on a port just opened.
    void startInStep() {
        QByteArray barrier;
        // The connection ends with this object when the function returns. Otherwise later frames
        // would be written to barrier, which no longer exists by then.
        QObject context;
        QObject::connect(&manager, &SerialPortManager::SendDataEvent, &context,
                         [&](const QByteArray& frame) { barrier = frame; });
        manager.StartSend();
        QVERIFY(manager.isBarrierOnLine());
        // Byte 2 of a frame is its command. The barrier's code depends on what is queued, so the
        // answer is built from the frame just seen. Taking it also puts the first queued request
        // on the line.
        manager.ReceiveData(zeroReply(static_cast<uint8_t>(barrier.at(2))));
        QVERIFY(!manager.isLineInDoubt());
    }

    SerialPortManager manager{silentBoard()};
    // A constructor cannot end a test, so each test that uses OpenLink checks this before going
    // on.
    bool opened = false;
};

} // namespace

// The reply timeout is driven by calling OnReplyTimeout, except in the one real-time test.
class Timing : public QObject {
    Q_OBJECT
private slots:
    void unansweredRequestIsWrittenThreeTimesThenFails() {
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        BoardImage image;
        image.follow(m);
        const QByteArray filled(EEPROM_SIZE, '\x55');
        image.load(reinterpret_cast<const uint8_t*>(filled.constData()));
        m.ReadVersion(ADDR);
        m.ReadVol1_12(ADDR);
        link.startInStep();
        // The spies start after startInStep, so the barrier and the first writing of the version
        // request are not counted. The two frames they see are the second and third writing.
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        QSignalSpy served(&link.board(), &LoopbackTransport::served);
        LogCapture log;

        m.OnReplyTimeout();
        m.OnReplyTimeout();
        QCOMPARE(failed.count(), 0);
        QVERIFY(!isAllZero(image.bytes()));
        // The third timeout writes nothing more. It emits OpFailEvent and the image that follows
        // the manager is cleared, while both requests stay queued.
        m.OnReplyTimeout();

        QCOMPARE(failed.count(), 1);
        QCOMPARE(sent.count(), 2);
        QVERIFY(isAllZero(image.bytes()));
        QVERIFY(!image.isWhole());
        QCOMPARE(m.queuedRequests(), 2);
        QCOMPARE(m.timeouts(), 3);
        // The checksum is 0x16 + 0x28 + 0x01 + 0x00 = 0x3f, sent as 3f 00.
        const QString tx = QStringLiteral("tx: \"3b162801003f000d0a\"");
        QCOMPARE(log.lines, QStringList({"timeout 0", tx, "timeout 1", tx, "timeout 2"}));
        QCOMPARE(served.count(), 2);
        for (const QList<QVariant>& request : served)
            QCOMPARE(request.at(1).toByteArray().toHex(), QByteArray("3b162801003f000d0a"));
    }

    // T: the reply timer runs out; R: the board answers the head; S: a new batch starts.
    void timeoutLimitCountsTheWholeBatch_data() {
        QTest::addColumn<QByteArray>("events");
        // The number of the event at which OpFailEvent must come, or 0 for never; with 0 the
        // failure column is not compared.
        QTest::addColumn<int>("failsAfter");
        QTest::addColumn<SerialPortManager::Failure>("failure");
        const auto noReply = SerialPortManager::Failure::NoReply;

        QTest::newRow("one request never answered") << QByteArray("TTT") << 3 << noReply;
        // After a request answered on its second writing a barrier goes out, with a budget of
        // timeouts of its own.
        QTest::newRow("the barrier's timeouts are not the batch's") << QByteArray("TRTT") << 0 << noReply;
        // T and R resend and answer the first request, which puts a barrier on the line. Events 3
        // to 5 are the barrier's own three timeouts.
        QTest::newRow("a barrier unanswered three times") << QByteArray("TRTTT") << 5 << noReply;
        // The barrier times out at events 4, 6 and 7. Unlike in the row above, version replies
        // arrived at 3 and 5 while it waited, so the board is not silent and the failure is
        // LineUnsettled.
        QTest::newRow("a barrier passed by answers from before three times")
            << QByteArray("TRRTRTT") << 7 << SerialPortManager::Failure::LineUnsettled;
        QTest::newRow("two timeouts spread over the batch") << QByteArray("RTRTRR") << 0 << noReply;
        // Four timeouts in all, but StartSend sets the count back after the second, so neither
        // pair reaches the limit of three.
        QTest::newRow("a new batch counts afresh") << QByteArray("TTSTT") << 0 << noReply;
    }

    void timeoutLimitCountsTheWholeBatch() {
        QFETCH(QByteArray, events);
        QFETCH(int, failsAfter);
        QFETCH(SerialPortManager::Failure, failure);
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        // No row has more than four answers, so six requests keep the queue from running empty and
        // each timeout finds something on the line.
        for (int i = 0; i < 6; ++i)
            m.ReadVersion(ADDR);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture quiet;
        link.startInStep();
        for (int i = 0; i < events.size(); ++i) {
            if (events[i] == 'T')
                m.OnReplyTimeout();
            else if (events[i] == 'R')
                m.ReceiveData(versionReply());
            else
                m.StartSend();
            // Checked after each event and not just at the end, so a failure that comes too early
            // or twice is caught as well.
            const bool shouldHaveFailed = failsAfter > 0 && i + 1 >= failsAfter;
            QVERIFY2(failed.count() == (shouldHaveFailed ? 1 : 0),
                     qPrintable(QStringLiteral("after event %1").arg(i + 1)));
        }
        if (failsAfter > 0)
            QCOMPARE(m.failure(), failure);
    }

    // The board answered both writings of a resent request: the second answer is still owed when
    // the first has been taken, so a barrier goes out before the next request, which has the same
    // command code, and the owed answer goes by with it.
    void answerToAResendIsFollowedByABarrier() {
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        m.ReadVersion(ADDR);
        m.ReadVersion(ADDR);
        int handedOn = 0;
        connect(&m, &SerialPortManager::callback, [&] { ++handedOn; });
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        link.startInStep();
        LogCapture log;
        m.OnReplyTimeout();
        m.ReceiveData(versionReply());
        // The slot was connected before startInStep, yet the count is 1: the answer to a barrier
        // is not handed on.
        QCOMPARE(handedOn, 1);
        QVERIFY(m.isBarrierOnLine());
        // Another version read could not serve as barrier, because its answer would look just like
        // the one still owed.
        QCOMPARE(sent.last().first().toByteArray().toHex(), request(CMD_READ_CAPACITOR).toHex());
        m.ReceiveData(versionReply());
        QCOMPARE(handedOn, 1);
        m.ReceiveData(zeroReply(CMD_READ_CAPACITOR));
        QVERIFY(!m.isLineInDoubt());
        QCOMPARE(log.lines.filter("barrier"),
                 QStringList{"barrier CMD_READ_CAPACITOR answered, replies from before dropped: 28"});
        QCOMPARE(sent.last().first().toByteArray().toHex(), request(CMD_READ_VERSION).toHex());
        m.ReceiveData(versionReply());
        QCOMPARE(handedOn, 2);
    }

    // T: the reply timer runs out; R: the board answers what is on the line; S: StopSend.
    // The barrier's code is none of those the board may still owe, nor the next request's.
    void barrierCodeIsNoneOfTheOwed_data() {
        QTest::addColumn<QByteArray>("queued");
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("barrierCode");

        // 0x28 is used when it is free and 0x2b when 0x28 is owed or is the next request. Here
        // only 0xea is coming, so 0x28 is free.
        QTest::newRow("first exchange after the port opens") << QByteArray("\xea") << QByteArray() << 0x28;
        QTest::newRow("version request after the port opens") << QByteArray("\x28") << QByteArray() << 0x2b;
        QTest::newRow("resent block read") << QByteArray("\xea\xea") << QByteArray("TR") << 0x28;
        QTest::newRow("resent version read") << QByteArray("\x28\xea") << QByteArray("TR") << 0x2b;
        QTest::newRow("batch stopped with a request on the line")
            << QByteArray("\xea\xea") << QByteArray("S") << 0x28;
        // The first T and R resend and answer the block read, so 0x28 goes out as barrier. The
        // second T resends that barrier and the second R answers it once, which leaves one 0x28
        // owed; the barrier that follows must use 0x2b.
        QTest::newRow("barrier itself resent") << QByteArray("\xea\x24") << QByteArray("TRTR") << 0x2b;
    }

    void barrierCodeIsNoneOfTheOwed() {
        QFETCH(QByteArray, queued);
        QFETCH(QByteArray, events);
        QFETCH(int, barrierCode);
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        LogCapture quiet;
        // Without events the port stays as opened, and the StartSend further down writes its first
        // barrier.
        if (!events.isEmpty()) {
            link.queue(queued);
            link.startInStep();
        }
        for (char event : events) {
            if (event == 'T') {
                m.OnReplyTimeout();
            } else if (event == 'R') {
                // Answers the last frame written with its own command code, whether that is a
                // request or a barrier.
                const QByteArray onLine = sent.last().first().toByteArray();
                m.ReceiveData(zeroReply(static_cast<uint8_t>(onLine.at(2))));
            } else {
                m.StopSend();
            }
        }
        // StopSend has emptied the queue, and a start with nothing queued writes no barrier, so
        // the requests are queued again first.
        if (!m.isBarrierOnLine()) {
            if (m.queuedRequests() == 0)
                link.queue(queued);
            m.StartSend();
        }
        QVERIFY(m.isBarrierOnLine());
        QCOMPARE(static_cast<uint8_t>(sent.last().first().toByteArray().at(2)), barrierCode);
    }

    // A request answered at its first writing leaves nothing owed: the next goes out at once.
    void answerWithoutResendSendsTheNextAtOnce() {
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        m.ReadVersion(ADDR);
        m.ReadVol1_12(ADDR);
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        LogCapture quiet;
        link.startInStep();
        m.ReceiveData(versionReply());
        QVERIFY(!m.isLineInDoubt());
        // The three frames are the barrier from startInStep, the version read and the voltage
        // read, with no second barrier in between.
        QCOMPARE(sent.count(), 3);
        QCOMPARE(sent.last().first().toByteArray().toHex(), request(CMD_READ_VOL_1_12).toHex());
    }

    // startInStep is left out, so it is the opening barrier that is written three times and never
    // answered. Three writes and the failure give four marks and thus three gaps to measure.
    void scheduleInRealTime() {
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        m.ReadVersion(ADDR);
        QElapsedTimer clock;
        QList<qint64> writes;
        qint64 failedAt = -1;
        connect(&m, &SerialPortManager::SendDataEvent, [&] { writes << clock.elapsed(); });
        connect(&m, &SerialPortManager::OpFailEvent, [&] { failedAt = clock.elapsed(); });
        clock.start();
        m.StartSend();
        // Three gaps at the upper bound of 4000 ms take 12 seconds, so this limit leaves room for
        // the gap check to report a slow timer.
        QTRY_VERIFY_WITH_TIMEOUT(failedAt >= 0, 30000);
        QCOMPARE(writes.size(), 3);
        const QList<qint64> marks = writes + QList<qint64>{failedAt};
        for (int i = 1; i < marks.size(); ++i) {
            const qint64 gap = marks[i] - marks[i - 1];
            QVERIFY2(gap >= 900 && gap <= 4000, qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gap)));
        }
    }

    // Starting on a closed port throws the queue away instead of keeping it for later.
    // ReadEepromEvent is still emitted, so a listener that waits for the end of the batch is not
    // left waiting.
    void startWithPortClosedDropsTheBatch() {
        SerialPortManager m;
        m.ReadVersion(ADDR);
        m.ReadVol1_12(ADDR);
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        LogCapture log;
        m.StartSend();
        QCOMPARE(log.lines, QStringList{"com fail"});
        QCOMPARE(m.queuedRequests(), 0);
        QCOMPARE(drained.count(), 1);
        QCOMPARE(sent.count(), 0);
    }

    // A barrier goes out only ahead of a request: with an empty queue nothing is written, even
    // though the port has just been opened.
    void startWithNothingQueuedDrainsAtOnce() {
        OpenLink link;
        QVERIFY(link.opened);
        QSignalSpy sent(&link.manager, &SerialPortManager::SendDataEvent);
        QSignalSpy drained(&link.manager, &SerialPortManager::ReadEepromEvent);
        link.manager.StartSend();
        QCOMPARE(drained.count(), 1);
        QCOMPARE(sent.count(), 0);
        QCOMPARE(link.board().requestCount(), 0);
    }

    void stopSendAndFinishOtaEmptyTheQueue_data() {
        QTest::addColumn<bool>("finishOta");
        QTest::addColumn<QStringList>("log");
        QTest::newRow("StopSend") << false << QStringList();
        QTest::newRow("FinishOTA") << true << QStringList{"SerialPortManager::FinishOTA 2"};
    }

    void stopSendAndFinishOtaEmptyTheQueue() {
        QFETCH(bool, finishOta);
        QFETCH(QStringList, log);
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        const uint8_t packet[] = {9, 9};
        m.WriteOtaData(ADDR, 3, sizeof packet, packet);
        m.WriteOtaData(ADDR, 4, sizeof packet, packet);
        {
            LogCapture quiet;
            // The port is new, so the barrier goes on the line and both packets wait behind it.
            m.StartSend();
        }
        QVERIFY(m.isAwaitingReply());
        // A fresh capture, so that only what ending the batch logs is compared.
        LogCapture capture;
        if (finishOta)
            m.FinishOTA();
        else
            m.StopSend();
        QCOMPARE(capture.lines, log);
        QCOMPARE(m.queuedRequests(), 0);
        QVERIFY(!m.isAwaitingReply()); // nothing is written again
        // The next batch therefore has to begin with a barrier, as in the row for a stopped batch
        // in barrierCodeIsNoneOfTheOwed_data.
        QVERIFY(m.isLineInDoubt());    // but the board may still answer what was on the line
    }
};

QTEST_GUILESS_MAIN(Timing)
#include "tst_timing.moc"
