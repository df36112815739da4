#include "link/log_capture.h"
#include "link/serial_port_manager.h"
#include "sim/silent_board.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>

using namespace protocol;

namespace {

constexpr uint8_t ADDR = 0x16;

bool isAllZero(const uint8_t* image) {
    return std::all_of(image, image + EEPROM_SIZE, [](uint8_t b) { return b == 0; });
}

QByteArray versionReply() {
    return buildFrame(ADDR, CMD_READ_VERSION, QByteArray(16, '\0'));
}

// A manager on an open line to a board that never answers.
struct OpenLink {
    explicit OpenLink(const SerialParameters& parameters = SerialParameters()) {
        opened = manager.openPort(QStringLiteral("loopback"), parameters);
    }
    LoopbackTransport& board() { return static_cast<LoopbackTransport&>(manager.transport()); }

    SerialPortManager manager{silentBoard()};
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
        std::fill(m.GetEeprom(), m.GetEeprom() + EEPROM_SIZE, uint8_t(0x55));
        m.ReadVersion(ADDR);
        m.ReadVol1_12(ADDR);
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        QSignalSpy served(&link.board(), &LoopbackTransport::served);
        LogCapture log;

        m.StartSend();
        m.OnReplyTimeout();
        m.OnReplyTimeout();
        QCOMPARE(failed.count(), 0);
        QVERIFY(!isAllZero(m.GetEeprom()));
        m.OnReplyTimeout();

        QCOMPARE(failed.count(), 1);
        QCOMPARE(sent.count(), 3);
        QVERIFY(isAllZero(m.GetEeprom()));
        QCOMPARE(m.queuedRequests(), 2);
        QCOMPARE(m.timeouts(), 3);
        const QString tx = QStringLiteral("tx: \"3b162801003f000d0a\"");
        QCOMPARE(log.lines, QStringList({tx, "timeout 0", tx, "timeout 1", tx, "timeout 2"}));
        QCOMPARE(served.count(), 3);
        for (const QList<QVariant>& request : served)
            QCOMPARE(request.at(1).toByteArray().toHex(), QByteArray("3b162801003f000d0a"));
    }

    // T: the reply timer runs out; R: the board answers the head; S: a new batch starts.
    void timeoutLimitCountsTheWholeBatch_data() {
        QTest::addColumn<QByteArray>("events");
        QTest::addColumn<int>("failsAfter");

        QTest::newRow("one request never answered") << QByteArray("TTT") << 3;
        QTest::newRow("two answered on their second writing, then one more timeout")
            << QByteArray("TRTRT") << 5;
        QTest::newRow("two timeouts spread over the batch") << QByteArray("RTRTRR") << 0;
        QTest::newRow("a new batch counts afresh") << QByteArray("TTSTT") << 0;
    }

    void timeoutLimitCountsTheWholeBatch() {
        QFETCH(QByteArray, events);
        QFETCH(int, failsAfter);
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        for (int i = 0; i < 6; ++i)
            m.ReadVersion(ADDR);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture quiet;
        m.StartSend();
        for (int i = 0; i < events.size(); ++i) {
            if (events[i] == 'T')
                m.OnReplyTimeout();
            else if (events[i] == 'R')
                m.ReceiveData(versionReply());
            else
                m.StartSend();
            const bool shouldHaveFailed = failsAfter > 0 && i + 1 >= failsAfter;
            QVERIFY2(failed.count() == (shouldHaveFailed ? 1 : 0),
                     qPrintable(QStringLiteral("after event %1").arg(i + 1)));
        }
    }

    // The board answered both writings of a resent request: the second answer comes while the
    // line settles and must not be taken for the next request, which has the same command code.
    void answerToTheResendIsDroppedWhileTheLineSettles() {
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        m.ReadVersion(ADDR);
        m.ReadVersion(ADDR);
        int handedOn = 0;
        connect(&m, &SerialPortManager::callback, [&] { ++handedOn; });
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        LogCapture log;
        m.StartSend();
        m.OnReplyTimeout();
        m.ReceiveData(versionReply());
        QVERIFY(m.isSettling());
        m.ReceiveData(versionReply());
        QCOMPARE(handedOn, 1);
        QCOMPARE(sent.count(), 2);
        QVERIFY(sent.wait(5000));
        QCOMPARE(sent.count(), 3);
        QCOMPARE(log.lines.filter("stale"), QStringList{"stale bytes dropped 24"});
        QCOMPARE(m.queuedRequests(), 1);
        m.ReceiveData(versionReply());
        QCOMPARE(handedOn, 2);
    }

    void settleTimeCoversOneLongestReplyPerExtraWriting_data() {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("writings");
        QTest::addColumn<int>("ms");
        // 263 bytes of 10 bits: 22.8 ms at 115200 baud, 274 ms at 9600.
        QTest::newRow("115200, written twice") << 115200 << 2 << SerialPortManager::BOARD_TURNAROUND_MS + 23;
        QTest::newRow("115200, written three times")
            << 115200 << 3 << SerialPortManager::BOARD_TURNAROUND_MS + 46;
        QTest::newRow("9600, written twice") << 9600 << 2 << SerialPortManager::BOARD_TURNAROUND_MS + 274;
    }

    void settleTimeCoversOneLongestReplyPerExtraWriting() {
        QFETCH(int, baud);
        QFETCH(int, writings);
        QFETCH(int, ms);
        SerialParameters parameters;
        parameters.baudRate = baud;
        OpenLink link(parameters);
        QVERIFY(link.opened);
        QCOMPARE(link.manager.settleMilliseconds(writings), ms);
    }

    // A request answered at its first writing costs no settle time.
    void answerWithoutResendSendsTheNextAtOnce() {
        OpenLink link;
        QVERIFY(link.opened);
        SerialPortManager& m = link.manager;
        m.ReadVersion(ADDR);
        m.ReadVersion(ADDR);
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        LogCapture quiet;
        m.StartSend();
        m.ReceiveData(versionReply());
        QVERIFY(!m.isSettling());
        QCOMPARE(sent.count(), 2);
    }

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
        QTRY_VERIFY_WITH_TIMEOUT(failedAt >= 0, 30000);
        QCOMPARE(writes.size(), 3);
        const QList<qint64> marks = writes + QList<qint64>{failedAt};
        for (int i = 1; i < marks.size(); ++i) {
            const qint64 gap = marks[i] - marks[i - 1];
            QVERIFY2(gap >= 900 && gap <= 4000, qPrintable(QStringLiteral("gap %1: %2 ms").arg(i).arg(gap)));
        }
    }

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
            m.StartSend();
        }
        QVERIFY(m.isAwaitingReply());
        LogCapture capture;
        if (finishOta)
            m.FinishOTA();
        else
            m.StopSend();
        QCOMPARE(capture.lines, log);
        QCOMPARE(m.queuedRequests(), 0);
        QVERIFY(!m.isAwaitingReply()); // nothing is written again
        QVERIFY(!m.isSettling());
    }
};

QTEST_GUILESS_MAIN(Timing)
#include "tst_timing.moc"
