// The batch rules every page relies on, on the runner alone: no window, a loopback to a board
// that never answers as the open port (replies are handed to the link directly).

#include "link/serial_port_manager.h"
#include "monitor/batch_runner.h"
#include "support/log_capture.h"
#include "support/loopback_link.h"
#include "support/reply_frames.h"
#include "support/silent_board.h"

#include <QSignalSpy>
#include <QtTest>

namespace {

constexpr uint8_t ADDR = 0x16;

// What the window would show: the bar's last text and the buttons' last state.
struct Shown {
    // The lambdas capture this and are connected without a context object, so a Shown has to stay
    // at its address for as long as the runner emits; it must not be copied or moved.
    explicit Shown(BatchRunner& runner) {
        QObject::connect(&runner, &BatchRunner::progressChanged,
                         [this](int max, int value, const QString& t) {
                             maximum = max;
                             progress = value;
                             text = t;
                         });
        QObject::connect(&runner, &BatchRunner::controlsEnabledChanged, [this](bool on) { controls = on; });
    }
    // -1 stands for no progress signal so far; the tests expect counts from 0 up, so a signal that
    // never came cannot pass for an empty batch.
    int maximum = -1;
    int progress = -1;
    QString text;
    bool controls = false;
};

// The members are built in the order they are declared, and that order matters: the runner takes
// the link, and Shown connects to the runner. The log capture is in place before the constructor
// body opens the port.
struct Fixture {
    explicit Fixture(bool open = true) : runner(link), shown(runner) {
        if (open)
            loopback::open(link);
    }
    // Fills the link's queue without starting it; a test then calls begin() to have the requests
    // sent.
    void queueVersions(int count) {
        for (int i = 0; i < count; ++i)
            link.ReadVersion(ADDR);
    }
    // Hands version replies straight to the link, so no test has to wait for bytes from the port.
    void answer(int count) {
        for (int i = 0; i < count; ++i)
            link.ReceiveData(replyframes::versionReply());
    }

    SerialPortManager link{silentBoard()};
    BatchRunner runner;
    Shown shown;
    LogCapture quiet;
};

} // namespace

// Each test builds its own Fixture, so queue, mode and timer start afresh and the tests can run in
// any order.
class TestBatchRunner : public QObject {
    Q_OBJECT
private slots:
    // "replies" is the size the batch is started with and "answered" the number of replies
    // delivered, which may be smaller or larger. The last three columns are what Shown must hold
    // afterwards.
    void progressOfABatch_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("replies");
        QTest::addColumn<int>("answered");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("controls");

        QTest::newRow("single read, nothing yet") << int(MODE_SINGLE_READ) << 3 << 0 << "0/3" << 0 << false;
        QTest::newRow("single read, one of three") << int(MODE_SINGLE_READ) << 3 << 1 << "1/3" << 1 << false;
        QTest::newRow("single read complete") << int(MODE_SINGLE_READ) << 3 << 3 << "操作完成" << 3 << true;
        QTest::newRow("cyclic read complete keeps the buttons off")
            << int(MODE_CYCLIC_READ) << 2 << 2 << "操作完成" << 2 << false;
        QTest::newRow("write complete") << int(MODE_WRITE) << 1 << 1 << "操作完成" << 1 << false;
        QTest::newRow("replies beyond the batch")
            << int(MODE_PARAM_READ) << 2 << 4 << "操作完成" << 2 << false;
    }

    void progressOfABatch() {
        QFETCH(int, mode);
        QFETCH(int, replies);
        QFETCH(int, answered);
        QFETCH(QString, text);
        QFETCH(int, value);
        QFETCH(bool, controls);
        Fixture f;
        // Two requests more than the batch counts, so that every reply of the last row has a
        // request to answer: a batch of 2 gets 4 replies, and 2 + 2 are queued.
        f.queueVersions(replies + 2);
        QVERIFY(f.runner.begin(mode, replies));
        QCOMPARE(f.runner.mode(), mode);
        // The test counts each reply itself after handing it to the link. With one answer out of
        // three the bar must read 1/3, so the reply must not be counted a second time by the
        // link's own signals.
        for (int i = 0; i < answered; ++i) {
            f.answer(1);
            f.runner.countReply();
        }
        QCOMPARE(f.shown.text, text);
        QCOMPARE(f.shown.progress, value);
        QCOMPARE(f.shown.maximum, replies);
        QCOMPARE(f.shown.controls, controls);
    }

    // After stop() the bar is back at its idle 0/100, and a reply that straggles in must leave it
    // there.
    void idleCountsNothing() {
        Fixture f;
        f.runner.stop();
        f.runner.countReply();
        QCOMPARE(f.shown.text, QStringLiteral("0/100"));
        QCOMPARE(f.runner.mode(), int(MODE_IDLE));
    }

    void closedPortKeepsTheRequestsAndStopsCyclicReading() {
        Fixture f(false);
        f.runner.prepareCyclicRead(5);
        f.queueVersions(2);
        // begin() with one argument keeps the mode set by prepareCyclicRead(). On a closed port it
        // returns false and leaves both requests queued, and the mode stays cyclic although the
        // poll timer is stopped.
        QVERIFY(!f.runner.begin(2));
        QCOMPARE(f.shown.text, QStringLiteral("串口未打开"));
        QVERIFY(f.shown.controls);
        QCOMPARE(f.link.queuedRequests(), 2);
        QCOMPARE(f.runner.mode(), int(MODE_CYCLIC_READ));
        QVERIFY(!f.runner.pollTimer()->isActive());
    }

    // Every tick comes while the one request is on the line: none may write it again or add a
    // cycle, so the batch fails at its third timeout.
    void silentBoardFailsACyclicReadWhateverTheTicks() {
        Fixture f;
        // The fixture does not tie link failures to the runner, so the test makes the connection
        // itself; the cycleDue handler likewise queues and begins the next cycle.
        QObject::connect(&f.link, &SerialPortManager::OpFailEvent, &f.runner, &BatchRunner::fail);
        QObject::connect(&f.runner, &BatchRunner::cycleDue, [&f] {
            f.queueVersions(1);
            f.runner.begin(1);
        });
        // The spies must exist before begin(), because the first transmission counts towards the
        // expected number.
        QSignalSpy sent(&f.link, &SerialPortManager::SendDataEvent);
        QSignalSpy failed(&f.link, &SerialPortManager::OpFailEvent);
        f.runner.prepareCyclicRead(1);
        f.queueVersions(1);
        QVERIFY(f.runner.begin(1));

        QVERIFY(failed.wait(10 * SerialPortManager::REPLY_TIMEOUT_MS));
        // One transmission per timeout: the first send and its repeats, with nothing added by the
        // ticks.
        QCOMPARE(sent.count(), SerialPortManager::MAX_TIMEOUTS);
        QCOMPARE(f.quiet.count("batch still running, next read cycle due when it ends"), 1);
        QCOMPARE(f.shown.text, QStringLiteral("操作失败"));
        QVERIFY(!f.runner.pollTimer()->isActive());
        // The tick that came during the batch left a cycle pending. Failure must clear it as well,
        // or a new read would start right after the error.
        QVERIFY(!f.runner.isCycleDue());
        QCOMPARE(f.link.queuedRequests(), 0);
    }

    // Stops in the middle of a batch of three, so the mode, the timer, the queue, the bar and the
    // buttons all have something to return from.
    void stopEndsEverything() {
        Fixture f;
        f.runner.prepareCyclicRead(5);
        f.queueVersions(3);
        QVERIFY(f.runner.begin(3));
        f.runner.stop();
        QCOMPARE(f.runner.mode(), int(MODE_IDLE));
        QVERIFY(!f.runner.pollTimer()->isActive());
        QCOMPARE(f.link.queuedRequests(), 0);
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
        f.queueVersions(2);
        // A write batch is left running on purpose: preparing a read has to drop its requests and
        // replace its mode.
        f.runner.begin(MODE_WRITE, 2);
        if (cyclic)
            f.runner.prepareCyclicRead(2);
        else
            f.runner.prepareSingleRead();
        QCOMPARE(f.link.queuedRequests(), 0);
        QCOMPARE(f.runner.mode(), int(cyclic ? MODE_CYCLIC_READ : MODE_SINGLE_READ));
        QCOMPARE(f.runner.pollTimer()->isActive(), cyclic);
        QCOMPARE(f.runner.isCyclicReading(), cyclic);
        QVERIFY(!f.shown.controls);
        // The period is given in seconds and the timer runs in milliseconds, so 2 becomes 2000.
        if (cyclic)
            QCOMPARE(f.runner.pollTimer()->interval(), 2000);
    }

    void pollTimerAsksForCycles() {
        Fixture f;
        QSignalSpy due(&f.runner, &BatchRunner::cycleDue);
        f.runner.prepareCyclicRead(1);
        // The period is one second; the longer wait leaves room for a slow machine.
        QVERIFY(due.wait(5000));
    }

    void failureStopsPollingAndSaysSo() {
        Fixture f;
        f.runner.prepareCyclicRead(5);
        f.queueVersions(2);
        f.runner.begin(2);
        // Unlike a begin() on a closed port, which keeps the requests, a failure empties the
        // queue. Both stop the polling and give the buttons back.
        f.runner.fail();
        QVERIFY(!f.runner.pollTimer()->isActive());
        QCOMPARE(f.link.queuedRequests(), 0);
        QCOMPARE(f.shown.text, QStringLiteral("操作失败"));
        QVERIFY(f.shown.controls);
    }
};

QTEST_GUILESS_MAIN(TestBatchRunner)
#include "tst_batch_runner.moc"
