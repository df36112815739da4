/*
 * Drives a simulated board over a pseudo-terminal and checks what a tool on the slave end reads
 * from it. Expected bytes come from a separate board model, so the wire is compared with an answer
 * that never crossed it. The fault test is table-driven: each row's fault texts are parsed and
 * added before the board opens, then a shared check reads the line after each request. Other tests
 * cover pacing, reopening and the refusal of malformed fault texts.
 */
#include "frame_checks.h"
#include "sim/pty_board.h"
#include "slave_end.h"

#include <QDeadlineTimer>
#include <QtTest>

namespace {

// Has to stay well below the 900 ms of the delay row: a late reply must still be missing when this
// window ends, and then arrive within ARRIVAL_MS.
constexpr int QUIET_MS = 300;
constexpr int ARRIVAL_MS = 5000;

const QByteArray VERSION_REQUEST = QByteArray::fromHex("3B162801003F000D0A");

// A fresh model answers on each call, so comparing against this holds only while the version reply
// does not depend on earlier requests.
QByteArray versionReply() {
    BoardModel model;
    return model.receive(VERSION_REQUEST).first().reply;
}

} // namespace

class TestPtyBoard : public QObject {
    Q_OBJECT

private slots:
    void faultsShowOnTheWire_data();
    void faultsShowOnTheWire();
    void pacingFollowsTheBaudRate();
    void servesAgainAfterTheToolReopens();
    void badFaultTextIsRefused_data();
    void badFaultTextIsRefused();

private:
    void check(const QString& shows, SlaveEnd& wire);
};

// Each row sends the version request once per entry of `shows` and checks what the wire shows:
// reply (the exact reply), none (nothing for a while), late (nothing for a while, then the
// reply), flipped (one byte inverted), chunks (the reply in several reads), noisy (bytes before
// the reply), glued (two replies in one read), hangup (the other end closed).
void TestPtyBoard::faultsShowOnTheWire_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QStringList>("shows");
    QTest::newRow("no fault") << QStringList() << QStringList{"reply", "reply"};
    QTest::newRow("drop n=1") << QStringList{"drop:n=1"} << QStringList{"none", "reply"};
    // Probabilities 1 and 0 keep these rows free of chance.
    QTest::newRow("drop p=1") << QStringList{"drop:p=1"} << QStringList{"none", "none"};
    QTest::newRow("drop p=0") << QStringList{"drop:p=0"} << QStringList{"reply"};
    QTest::newRow("corrupt") << QStringList{"corrupt:n=1"} << QStringList{"flipped", "reply"};
    QTest::newRow("split") << QStringList{"split:n=1,ms=100"} << QStringList{"chunks", "reply"};
    // The first reply is held back, so request 1 shows nothing; request 2 brings both replies in
    // one read, and request 3 is answered normally.
    QTest::newRow("glue") << QStringList{"glue:n=1"} << QStringList{"none", "glued", "reply"};
    QTest::newRow("noise") << QStringList{"noise:n=1"} << QStringList{"noisy", "reply"};
    QTest::newRow("delay") << QStringList{"delay:n=1,ms=900"} << QStringList{"late", "reply"};
    // The second request has the same bytes as the first, so it counts as the retry that gets an
    // answer.
    QTest::newRow("retry-only") << QStringList{"retry-only"} << QStringList{"none", "reply"};
    // Unlike a drop with n=2, the silence lasts: request 3 goes unanswered too.
    QTest::newRow("silent") << QStringList{"silent:n=2"} << QStringList{"reply", "none", "none"};
    QTest::newRow("hangup") << QStringList{"hangup:n=2"} << QStringList{"reply", "hangup"};
}

void TestPtyBoard::faultsShowOnTheWire() {
    QFETCH(QStringList, faults);
    QFETCH(QStringList, shows);
    PtyBoard board;
    for (const QString& text : faults) {
        FaultRule rule;
        QString error;
        QVERIFY2(FaultRule::parse(text, &rule, &error), qPrintable(error));
        board.addFault(rule);
    }
    QString error;
    QVERIFY2(board.open(&error), qPrintable(error));
    SlaveEnd wire;
    QVERIFY(wire.open(board.portName()));
    for (const QString& expected : shows) {
        QVERIFY(wire.write(VERSION_REQUEST));
        check(expected, wire);
        // A failed QCOMPARE or QVERIFY inside check() returns only from check(), so the loop has
        // to stop here itself.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestPtyBoard::check(const QString& shows, SlaveEnd& wire) {
    const QByteArray reply = versionReply();
    if (shows == "none" || shows == "late") {
        // For "late" this proves only the delay; the reply itself is compared in the last branch
        // below.
        QCOMPARE(wire.readBytes(QUIET_MS), QByteArray());
        if (shows == "none")
            return;
    }
    if (shows == "hangup") {
        wire.readFor(ARRIVAL_MS);
        QVERIFY(wire.sawHangUp());
        return;
    }
    const int expectedSize = shows == "glued" ? 2 * reply.size() : reply.size();
    // Noise is at least one byte long, so reply.size() + 1 bytes are certain to come; waiting for
    // more could run into the timeout.
    const QList<QByteArray> chunks =
        wire.readFor(ARRIVAL_MS, shows == "noisy" ? reply.size() + 1 : expectedSize);
    const QByteArray bytes = chunks.join();
    if (shows == "noisy") {
        // The noise is 1 to MAX_NOISE_BYTES long: read until the reply has come behind it.
        QByteArray rest = bytes;
        QDeadlineTimer deadline(ARRIVAL_MS);
        while (!rest.endsWith(reply) && !deadline.hasExpired())
            rest += wire.readBytes(static_cast<int>(deadline.remainingTime()), 1);
        QVERIFY(rest.endsWith(reply));
        const QByteArray noise = rest.left(rest.size() - reply.size());
        QVERIFY(!noise.isEmpty() && noise.size() <= ReplyShaper::MAX_NOISE_BYTES);
        // A start byte in the noise could be taken for the beginning of a frame.
        QVERIFY(!noise.contains(char(protocol::START_BYTE)));
    } else if (shows == "flipped") {
        // Equal sizes must be established first, since the loop indexes both arrays by the reply's
        // length.
        QCOMPARE(bytes.size(), reply.size());
        int differing = 0;
        for (int i = 0; i < reply.size(); ++i)
            differing += bytes[i] != reply[i] ? 1 : 0;
        QCOMPARE(differing, 1);
    } else if (shows == "glued") {
        // Two replies arriving in separate reads would have the right bytes but not be glued.
        QCOMPARE(chunks.size(), 1);
        QCOMPARE(bytes, reply + reply);
    } else {
        QCOMPARE(bytes, reply);
        if (shows == "chunks")
            QVERIFY2(chunks.size() >= 2, qPrintable(QString::number(chunks.size())));
    }
}

void TestPtyBoard::pacingFollowsTheBaudRate() {
    PtyBoard board;
    board.setPaced(true);
    QVERIFY(board.open());
    SlaveEnd wire;
    QVERIFY(wire.open(board.portName(), B1200));
    const QByteArray reply = versionReply();
    QElapsedTimer clock;
    clock.start();
    QVERIFY(wire.write(VERSION_REQUEST));
    const QList<QByteArray> chunks = wire.readFor(10 * ARRIVAL_MS, reply.size());
    const qint64 elapsedMs = clock.elapsed();
    QCOMPARE(chunks.join(), reply);
    // At 1200 baud a byte takes 8.3 ms; the request and the reply are 33 bytes on the wire.
    const qint64 wireMs = (VERSION_REQUEST.size() + reply.size()) * 10 * 1000 / 1200;
    // With 9 request and 24 reply bytes at 10 bits each, wireMs is 33 * 10 * 1000 / 1200 = 275, so
    // at least 265 ms must pass. There is no upper bound, so a slow machine does not fail the
    // test.
    QVERIFY2(elapsedMs >= wireMs - 10, qPrintable(QStringLiteral("%1 ms").arg(elapsedMs)));
    // Several reads show the reply trickling in, not arriving whole after one long wait.
    QVERIFY(chunks.size() >= 4);
}

void TestPtyBoard::servesAgainAfterTheToolReopens() {
    PtyBoard board;
    QVERIFY(board.open());
    const QByteArray reply = versionReply();
    for (int session = 0; session < 3; ++session) {
        SlaveEnd wire;
        QVERIFY(wire.open(board.portName()));
        QVERIFY(wire.write(VERSION_REQUEST));
        QCOMPARE(wire.readBytes(ARRIVAL_MS, reply.size()), reply);
        wire.close();
        // Leaves 50 ms with the tool's end closed before checking that the board is still open.
        wire.readFor(50);
        QVERIFY(board.isOpen());
    }
    // The count runs on across the reopenings, one request per session.
    QCOMPARE(board.requestCount(), 3);
}

void TestPtyBoard::badFaultTextIsRefused_data() {
    QTest::addColumn<QString>("text");
    QTest::newRow("unknown name") << "lose";
    QTest::newRow("probability above 1") << "drop:p=1.5";
    // Requests are counted from 1.
    QTest::newRow("request 0") << "drop:n=0";
    QTest::newRow("negative delay") << "delay,ms=-5";
    QTest::newRow("unknown option") << "drop:x=1";
    QTest::newRow("status above 255") << "ota-refuse:n=1,status=256";
}

void TestPtyBoard::badFaultTextIsRefused() {
    QFETCH(QString, text);
    FaultRule rule;
    QString error;
    QVERIFY(!FaultRule::parse(text, &rule, &error));
    QVERIFY(!error.isEmpty());
}

QTEST_GUILESS_MAIN(TestPtyBoard)
#include "tst_pty_board.moc"
