// The board session's own port against the simulated board on a pseudo-terminal: it opens and
// closes it, takes what arrives, reports the traffic and the live values, opens a lost port again
// once it is back, and keeps what it holds of each board of the line apart.

#include "pty_session.h"
#include "session/parameter_jobs.h"
#include "session/read_cycle_job.h"

#include <QtTest>

namespace {

const QString VERSION = QStringLiteral("KLV-BMS-2.3.1");

QByteArray joined(const QSignalSpy& spy) {
    QByteArray bytes;
    for (const QList<QVariant>& arguments : spy)
        bytes += arguments.at(0).toByteArray();
    return bytes;
}

// Every request the board was served and every reply it gave, in order.
struct ServedFrames {
    explicit ServedFrames(PtyBoard& board) {
        QObject::connect(&board, &PtyBoard::served, &board,
                         [this](int, const QByteArray& request, const QByteArray& reply, const QStringList&) {
                             requests << request;
                             replies << reply;
                         });
    }
    QList<QByteArray> requests;
    QList<QByteArray> replies;
};

} // namespace

class TestSessionPort : public QObject {
    Q_OBJECT

private slots:
    void opensItsPortAndReportsTheTraffic();
    void refusesAPortThatDoesNotOpen_data();
    void refusesAPortThatDoesNotOpen();
    void opensALostPortAgainOnceItIsBack_data();
    void opensALostPortAgainOnceItIsBack();
    void triesAgainAPortThatDidNotOpen();
    void keepsEachBoardOfTheLineApart();
};

// The session reads its own port: every frame that went out and came in is reported as it was on
// the wire, and the cycle's live values once it is complete.
void TestSessionPort::opensItsPortAndReportsTheTraffic() {
    auto board = openBoard();
    QVERIFY(board);
    ServedFrames served(*board);
    BoardSession session;
    QSignalSpy sent(&session, &BoardSession::bytesSent);
    QSignalSpy received(&session, &BoardSession::bytesReceived);
    QStringList liveVersions;
    connect(&session, &BoardSession::liveValuesRead, this,
            [&liveVersions](const LiveSnapshot& live) { liveVersions << live.version(); });
    QString reason;
    QVERIFY2(session.open(board->portName(), SerialParameters(), &reason), qPrintable(reason));
    QVERIFY(session.isOpen());

    ReadCycleJob cycle;
    QCOMPARE(runJob(session, cycle).status, JobResult::Done);
    QCOMPARE(liveVersions, QStringList{VERSION});
    QCOMPARE(session.live().cellVoltages(), cycle.snapshot().cellVoltages());
    QVERIFY(served.requests.size() > 1);
    QCOMPARE(joined(sent), served.requests.join());
    QTRY_COMPARE(joined(received), served.replies.join());

    session.close();
    QVERIFY(!session.isOpen());
    ReadCycleJob afterClose;
    QCOMPARE(runJob(session, afterClose).status, JobResult::PortClosed);
}

void TestSessionPort::refusesAPortThatDoesNotOpen_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    QTest::newRow("no serial port name") << "kelvane"
                                         << "not a serial port name";
    QTest::newRow("no such device") << "/dev/ttyKELVANE-absent"
                                    << "";
}

// The reason is the one the command line and the bridge show; a device that is not there has the
// port's own words.
void TestSessionPort::refusesAPortThatDoesNotOpen() {
    QFETCH(QString, name);
    QFETCH(QString, reason);
    BoardSession session;
    QString said;
    QVERIFY(!session.open(name, SerialParameters(), &said));
    QVERIFY(!session.isOpen());
    if (reason.isEmpty())
        QVERIFY2(!said.isEmpty() && said != "not a serial port name", qPrintable(said));
    else
        QCOMPARE(said, reason);
}

void TestSessionPort::opensALostPortAgainOnceItIsBack_data() {
    QTest::addColumn<QStringList>("faults");
    // Request 1 is the barrier, 2 to 21 the first read cycle.
    QTest::newRow("lost between jobs") << QStringList();
    QTest::newRow("lost during a read cycle") << QStringList{"hangup:n=10"};
}

// The adapter is unplugged and another board comes up under the same name: the session says the
// port is lost, opens it again by itself once it is there, and reads the new board.
void TestSessionPort::opensALostPortAgainOnceItIsBack() {
    QFETCH(QStringList, faults);
    SwitchablePort port;
    auto first = openBoard(faults);
    QVERIFY(first);
    QVERIFY(port.plug(*first));
    BoardSession session;
    QSignalSpy lost(&session, &BoardSession::portLost);
    QSignalSpy back(&session, &BoardSession::portBack);
    QVERIFY(session.open(port.name(), SerialParameters()));

    ReadCycleJob cycle;
    const JobResult result = runJob(session, cycle);
    if (faults.isEmpty()) {
        QCOMPARE(result.status, JobResult::Done);
        first->hangUp();
    } else {
        QCOMPARE(result.status, JobResult::PortLost);
    }
    QTRY_COMPARE(lost.size(), 1);
    QCOMPARE(lost.first().at(0).toString(), port.name());
    QVERIFY(!session.isOpen());
    QCOMPARE(session.live().version(), QString());

    auto second = openBoard({}, 2);
    QVERIFY(second);
    QVERIFY(port.plug(*second));
    QVERIFY(back.wait(JOB_TIMEOUT_MS));
    QCOMPARE(back.first().at(0).toString(), port.name());
    QVERIFY(session.isOpen());
    ReadCycleJob afterBack;
    QCOMPARE(runJob(session, afterBack).status, JobResult::Done);
    QVERIFY(second->requestCount() > 0);
    QCOMPARE(lost.size(), 1);
    QCOMPARE(back.size(), 1);
}

// As the bridge starts on a line whose adapter is not plugged in yet.
void TestSessionPort::triesAgainAPortThatDidNotOpen() {
    SwitchablePort port;
    BoardSession session;
    QSignalSpy back(&session, &BoardSession::portBack);
    QVERIFY(!session.open(port.name(), SerialParameters()));
    session.retryOpen();
    auto board = openBoard();
    QVERIFY(board);
    QVERIFY(port.plug(*board));
    QVERIFY(back.wait(JOB_TIMEOUT_MS));
    ReadCycleJob cycle;
    QCOMPARE(runJob(session, cycle).status, JobResult::Done);
}

// Two boards of different packs on one line, and an address where none answers: each board's
// parameters and live values stay its own, and a board that does not answer clears only its own.
void TestSessionPort::keepsEachBoardOfTheLineApart() {
    constexpr uint8_t FIRST = 0x16;
    constexpr uint8_t SECOND = 0x18;
    constexpr uint8_t NOBODY = 0x1A;
    auto line = std::make_unique<PtyBoard>();
    line->serveAddresses({FIRST, SECOND});
    QVERIFY(line->open());
    BoardSession session;
    QVERIFY(session.open(line->portName(), SerialParameters()));
    ReadCycleJob cycles[2];
    const uint8_t addresses[2] = {FIRST, SECOND};
    for (int i = 0; i < 2; ++i) {
        session.setAddress(addresses[i]);
        ParameterReadJob read;
        QCOMPARE(runJob(session, read).status, JobResult::Done);
        QCOMPARE(runJob(session, cycles[i]).status, JobResult::Done);
    }
    QVERIFY(cycles[0].snapshot().cellVoltages() != cycles[1].snapshot().cellVoltages());

    session.setAddress(NOBODY);
    ReadCycleJob unanswered;
    QCOMPARE(runJob(session, unanswered).status, JobResult::NoReply);
    for (int i = 0; i < 2; ++i) {
        session.setAddress(addresses[i]);
        const BoardImage::Bytes own = [&] {
            BoardImage::Bytes bytes{};
            std::copy_n(line->model(i).eeprom(), protocol::EEPROM_SIZE, bytes.begin());
            return bytes;
        }();
        QVERIFY2(session.image().copy() == own, qPrintable(QString::number(addresses[i], 16)));
        QVERIFY(session.image().isAllFromBoard());
        QCOMPARE(session.live().cellVoltages(), cycles[i].snapshot().cellVoltages());
    }
}

QTEST_GUILESS_MAIN(TestSessionPort)
#include "tst_session_port.moc"
