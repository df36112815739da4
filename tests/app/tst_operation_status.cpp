// What the window shows of the session's batches, without a window: a loopback to a board that
// never answers as the open port (replies are handed to the link directly).

#include "app/operation_status.h"
#include "link/serial_port_manager.h"
#include "session/board_session.h"
#include "support/log_capture.h"
#include "support/loopback_link.h"
#include "support/reply_frames.h"
#include "support/silent_board.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr uint8_t ADDR = 0x16;

// A batch of `replies` replies over `queued` version requests.
class VersionsJob : public BoardJob {
public:
    VersionsJob(BatchPurpose purpose, int replies, int queued)
        : purpose(purpose), replies(replies), queued(queued) {}

    void start(BoardSession& session) override {
        for (int i = 0; i < queued; ++i)
            session.link().ReadVersion(ADDR);
        session.sendBatch(purpose, replies);
    }
    void batchDrained(BoardSession& session) override { session.finishJob({}); }

private:
    BatchPurpose purpose;
    int replies;
    int queued;
};

// What the window would show: the bar's last text and the buttons' last state.
struct Shown {
    explicit Shown(OperationStatus& status) {
        QObject::connect(&status, &OperationStatus::progressChanged,
                         [this](int max, int value, const QString& t) {
                             maximum = max;
                             progress = value;
                             text = t;
                         });
        QObject::connect(&status, &OperationStatus::controlsEnabledChanged,
                         [this](bool on) { controls = on; });
    }
    int maximum = -1;
    int progress = -1;
    QString text;
    bool controls = false;
};

struct Fixture {
    explicit Fixture(bool open = true) {
        QObject::connect(&session.link(), &SerialPortManager::SendDataEvent,
                         [this](const QByteArray& frame) { lastSent = frame; });
        if (open)
            loopback::open(session.link());
    }
    // Starts a batch; the job is the fixture's. The barrier the link sends first on a port just
    // opened is answered.
    bool start(BatchPurpose purpose, int replies, int queued = -1) {
        jobs.push_back(std::make_unique<VersionsJob>(purpose, replies, queued < 0 ? replies : queued));
        const bool started = session.start(*jobs.back());
        if (session.link().isBarrierOnLine())
            session.link().ReceiveData(replyframes::zeroReply(static_cast<uint8_t>(lastSent.at(2))));
        return started;
    }
    void answer(int count) {
        for (int i = 0; i < count; ++i)
            session.link().ReceiveData(replyframes::versionReply());
    }
    int& mode() { return status.mode(); }

    BoardSession session{silentBoard()};
    OperationStatus status{session};
    Shown shown{status};
    std::vector<std::unique_ptr<VersionsJob>> jobs;
    QByteArray lastSent;
    LogCapture quiet;
};

} // namespace

Q_DECLARE_METATYPE(BatchPurpose)

class TestOperationStatus : public QObject {
    Q_OBJECT
private slots:
    void progressOfABatch_data() {
        QTest::addColumn<BatchPurpose>("purpose");
        QTest::addColumn<bool>("cyclic");
        QTest::addColumn<int>("replies");
        QTest::addColumn<int>("answered");
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("controls");

        const BatchPurpose read = BatchPurpose::Read;
        QTest::newRow("single read, nothing yet")
            << read << false << 3 << 0 << int(MODE_SINGLE_READ) << "0/3" << 0 << false;
        QTest::newRow("single read, one of three")
            << read << false << 3 << 1 << int(MODE_SINGLE_READ) << "1/3" << 1 << false;
        QTest::newRow("single read complete")
            << read << false << 3 << 3 << int(MODE_SINGLE_READ) << "操作完成" << 3 << true;
        QTest::newRow("cyclic read complete keeps the buttons off")
            << read << true << 2 << 2 << int(MODE_CYCLIC_READ) << "操作完成" << 2 << false;
        QTest::newRow("write complete")
            << BatchPurpose::Write << false << 1 << 1 << int(MODE_WRITE) << "操作完成" << 1 << false;
        QTest::newRow("replies beyond the batch") << BatchPurpose::ParameterRead << false << 2 << 4
                                                  << int(MODE_PARAM_READ) << "操作完成" << 2 << false;
        QTest::newRow("firmware") << BatchPurpose::Upgrade << false << 5 << 2 << int(MODE_UPGRADE) << "2/5"
                                  << 2 << false;
    }

    void progressOfABatch() {
        QFETCH(BatchPurpose, purpose);
        QFETCH(bool, cyclic);
        QFETCH(int, replies);
        QFETCH(int, answered);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, controls);
        Fixture f;
        if (cyclic)
            f.status.beginCyclicRead(5);
        else
            f.status.beginSingleRead();
        QVERIFY(f.start(purpose, replies, replies + 2));
        QCOMPARE(f.mode(), mode);
        f.answer(answered);
        QCOMPARE(f.shown.text, text);
        QCOMPARE(f.shown.progress, value);
        QCOMPARE(f.shown.maximum, replies);
        QCOMPARE(f.shown.controls, controls);
    }

    void idleCountsNothing() {
        Fixture f;
        QVERIFY(f.start(BatchPurpose::Read, 1));
        f.status.stop();
        f.answer(1);
        QCOMPARE(f.shown.text, QStringLiteral("0/100"));
        QCOMPARE(f.mode(), int(MODE_IDLE));
    }

    void closedPortKeepsTheRequestsAndStopsCyclicReading() {
        Fixture f(false);
        f.status.beginCyclicRead(5);
        QVERIFY(f.start(BatchPurpose::Read, 2));
        QCOMPARE(f.shown.text, QStringLiteral("串口未打开"));
        QVERIFY(f.shown.controls);
        QCOMPARE(f.session.link().queuedRequests(), 2);
        QCOMPARE(f.mode(), int(MODE_CYCLIC_READ));
        QVERIFY(!f.status.pollTimer()->isActive());
    }

    // Every tick comes while the one request is on the line: none may write it again or add a
    // cycle, so the batch fails at its third timeout.
    void silentBoardFailsACyclicReadWhateverTheTicks() {
        Fixture f;
        connect(&f.session, &BoardSession::batchFailed, &f.status, &OperationStatus::fail);
        connect(&f.status, &OperationStatus::cycleDue, [&f] { f.start(BatchPurpose::Read, 1); });
        QSignalSpy sent(&f.session.link(), &SerialPortManager::SendDataEvent);
        QSignalSpy failed(&f.session, &BoardSession::batchFailed);
        f.status.beginCyclicRead(1);
        QVERIFY(f.start(BatchPurpose::Read, 1));

        QVERIFY(failed.wait(10 * SerialPortManager::REPLY_TIMEOUT_MS));
        // The barrier on the port just opened, then the request and its two resends.
        QCOMPARE(sent.count(), 1 + SerialPortManager::MAX_TIMEOUTS);
        QCOMPARE(f.quiet.count("batch still running, next read cycle due when it ends"), 1);
        QCOMPARE(f.shown.text, QStringLiteral("操作失败"));
        QVERIFY(!f.status.pollTimer()->isActive());
        QCOMPARE(f.session.link().queuedRequests(), 0);
        QCOMPARE(f.jobs.size(), size_t(1));
    }

    void stopEndsEverything() {
        Fixture f;
        f.status.beginCyclicRead(5);
        QVERIFY(f.start(BatchPurpose::Read, 3));
        f.session.cancel();
        f.status.stop();
        QCOMPARE(f.mode(), int(MODE_IDLE));
        QVERIFY(!f.status.pollTimer()->isActive());
        QCOMPARE(f.session.link().queuedRequests(), 0);
        QCOMPARE(f.shown.text, QStringLiteral("0/100"));
        QCOMPARE(f.shown.maximum, BatchProgress::IDLE_MAXIMUM);
        QVERIFY(f.shown.controls);
    }

    void reads_data() {
        QTest::addColumn<bool>("cyclic");
        QTest::newRow("single") << false;
        QTest::newRow("cyclic") << true;
    }

    void reads() {
        QFETCH(bool, cyclic);
        Fixture f;
        QVERIFY(f.start(BatchPurpose::Write, 2));
        if (cyclic)
            f.status.beginCyclicRead(2);
        else
            f.status.beginSingleRead();
        QCOMPARE(f.mode(), int(cyclic ? MODE_CYCLIC_READ : MODE_SINGLE_READ));
        QCOMPARE(f.status.pollTimer()->isActive(), cyclic);
        QCOMPARE(f.status.isCyclicReading(), cyclic);
        QVERIFY(!f.shown.controls);
        if (cyclic)
            QCOMPARE(f.status.pollTimer()->interval(), 2000);
    }

    void pollTimerAsksForCycles() {
        Fixture f;
        QSignalSpy due(&f.status, &OperationStatus::cycleDue);
        f.status.beginCyclicRead(1);
        QVERIFY(due.wait(5000));
    }

    void failureStopsPollingAndSaysSo() {
        Fixture f;
        f.status.beginCyclicRead(5);
        QVERIFY(f.start(BatchPurpose::Read, 2));
        f.status.fail();
        QVERIFY(!f.status.pollTimer()->isActive());
        QCOMPARE(f.shown.text, QStringLiteral("操作失败"));
        QVERIFY(f.shown.controls);
    }
};

QTEST_MAIN(TestOperationStatus)
#include "tst_operation_status.moc"
