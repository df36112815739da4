// The one poller of the window, `kelvane-cli read --every` and the bridge, on a session with its
// own port to the simulated board: a cycle that falls due while a job runs starts after it, a lost
// port is waited for and polling goes on once the session has it back, and stop() ends polling.

#include "pty_session.h"
#include "session/board_poller.h"
#include "session/parameter_jobs.h"
#include "session/read_cycle_job.h"

#include <QtTest>

namespace {

QString statusName(JobResult::Status status) {
    switch (status) {
    case JobResult::Done:
        return "Done";
    case JobResult::PortLost:
        return "PortLost";
    default:
        return QString("status %1").arg(status);
    }
}

// Runs a read cycle each time one is due, as the command line and the window do, and writes down
// what happened in order: "due", "due while busy" (a fault), "refused" (a fault), "lost", "back"
// and the end of each cycle.
class CycleLog : public QObject {
public:
    // Made before the poller, so that the port's coming back is written down before the cycle
    // it brings.
    explicit CycleLog(BoardSession& session) : session(session) {
        connect(&session, &BoardSession::portLost, this, [this] { events << "lost"; });
        connect(&session, &BoardSession::portBack, this, [this] { events << "back"; });
    }
    void follow(BoardPoller& poller) { connect(&poller, &BoardPoller::cycleDue, this, &CycleLog::runCycle); }

    int cyclesDone() const { return static_cast<int>(events.count("Done")); }
    const ReadCycleJob* lastCycle() const { return cycle.get(); }

    QStringList events;

private:
    void runCycle() {
        events << (session.isIdle() ? "due" : "due while busy");
        cycle = std::make_unique<ReadCycleJob>();
        connect(cycle.get(), &BoardJob::finished, this,
                [this](const JobResult& result) { events << statusName(result.status); });
        if (!session.start(*cycle))
            events << "refused";
    }

    BoardSession& session;
    std::unique_ptr<ReadCycleJob> cycle;
};

} // namespace

class TestBoardPoller : public QObject {
    Q_OBJECT

private slots:
    void cycleDueWhileAJobRunsStartsAfterIt();
    void lostPortIsWaitedForAndPollingGoesOn();
    void stopEndsPollingAndStartResumesIt();
};

// A parameter read runs when polling starts, and every cycle takes longer than the interval: each
// cycle starts once the job before has ended, none is refused, none starts while another runs.
void TestBoardPoller::cycleDueWhileAJobRunsStartsAfterIt() {
    auto board = openBoard();
    QVERIFY(board);
    BoardSession session;
    QVERIFY(session.open(board->portName(), SerialParameters()));
    CycleLog log(session);
    BoardPoller poller(session);
    log.follow(poller);
    ParameterReadJob read;
    connect(&read, &BoardJob::finished, &log, [&log] { log.events << "parameters read"; });
    QVERIFY(session.start(read));
    poller.start(0.001);
    QVERIFY(poller.isActive());
    QTRY_VERIFY_WITH_TIMEOUT(log.cyclesDone() >= 3, JOB_TIMEOUT_MS);
    poller.stop();
    const QStringList events = log.events.mid(0, 7);
    QCOMPARE(events, QStringList({"parameters read", "due", "Done", "due", "Done", "due", "Done"}));
}

// The board hangs up in the second cycle; another one comes up under the same name. No cycle is
// due while the port is away, the first comes as soon as it is back, and the new board is read.
void TestBoardPoller::lostPortIsWaitedForAndPollingGoesOn() {
    SwitchablePort port;
    // Request 1 is the barrier, 2 to 21 the first cycle, 22 to 41 the second.
    auto first = openBoard({"hangup:n=30"});
    QVERIFY(first);
    QVERIFY(port.plug(*first));
    BoardSession session;
    QVERIFY(session.open(port.name(), SerialParameters()));
    CycleLog log(session);
    BoardPoller poller(session);
    log.follow(poller);
    poller.start(0.02);
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains("lost"), JOB_TIMEOUT_MS);
    auto second = openBoard({}, 2);
    QVERIFY(second);
    QVERIFY(port.plug(*second));
    QTRY_VERIFY_WITH_TIMEOUT(log.events.contains("back"), JOB_TIMEOUT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(log.events.mid(log.events.indexOf("back")).contains("Done"), JOB_TIMEOUT_MS);
    poller.stop();

    const QStringList events = log.events;
    const int lost = static_cast<int>(events.indexOf("lost"));
    const int back = static_cast<int>(events.indexOf("back"));
    QCOMPARE(events.mid(0, lost), QStringList({"due", "Done", "due"}));
    QCOMPARE(events.mid(lost, back - lost + 3), QStringList({"lost", "PortLost", "back", "due", "Done"}));
    QVERIFY(second->requestCount() > 0);
}

// A cycle that fell due while the last one ran does not start once polling has stopped; start()
// polls again.
void TestBoardPoller::stopEndsPollingAndStartResumesIt() {
    auto board = openBoard();
    QVERIFY(board);
    BoardSession session;
    QVERIFY(session.open(board->portName(), SerialParameters()));
    CycleLog log(session);
    BoardPoller poller(session);
    log.follow(poller);
    QSignalSpy due(&poller, &BoardPoller::cycleDue);
    // The first cycle's end stops polling, after the ticks that fell due while it ran.
    connect(&poller, &BoardPoller::cycleDue, &log, [&] {
        if (due.size() == 1)
            connect(log.lastCycle(), &BoardJob::finished, &poller, &BoardPoller::stop);
    });
    poller.start(0.001);
    QTRY_COMPARE_WITH_TIMEOUT(log.cyclesDone(), 1, JOB_TIMEOUT_MS);
    QVERIFY(!poller.isActive());
    QSignalSpy idle(&session, &BoardSession::idle);
    VersionJob version;
    QCOMPARE(runJob(session, version).status, JobResult::Done);
    QVERIFY(idle.size() > 0 || idle.wait(JOB_TIMEOUT_MS));
    QCOMPARE(due.size(), 1);

    poller.start(0.001);
    QTRY_VERIFY_WITH_TIMEOUT(log.cyclesDone() >= 2, JOB_TIMEOUT_MS);
    QCOMPARE(log.events.mid(0, 4), QStringList({"due", "Done", "due", "Done"}));
}

QTEST_GUILESS_MAIN(TestBoardPoller)
#include "tst_board_poller.moc"
