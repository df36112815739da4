// kelvane-cli bridge as a service runs it: three simulated boards on one line and one on another,
// Debian's broker, and a subscriber that sees what the broker holds.

#include "support/broker_process.h"
#include "support/cli_process.h"
#include "support/sim_process.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <signal.h>

namespace {

// Limit for a single wait. The configuration polls every 2 seconds, so about 15 rounds fit into
// it.
constexpr int WAIT_MS = 30000;

// Serial number and series count of each simulated board; the one board of the second line keeps
// the template's parameters.
struct SimulatedBoard {
    const char* id;
    // Expected length of the "cells" arrays, both in the state and in its health part.
    int cells;
};
// The first three sit on the first line, and their serial numbers follow the addresses 0x16 to
// 0x18. KV0001 answers at 0x19 on the second line, so there the number does not follow the
// address.
const SimulatedBoard BOARDS[] = {{"KV0016", 16}, {"KV0017", 8}, {"KV0018", 32}, {"KV0001", 16}};

QString availability(const char* id, const char* state) {
    return QStringLiteral("kelvane/%1/availability %2").arg(QLatin1String(id), QLatin1String(state));
}

} // namespace

// Each test gets a complete chain of its own: init() starts broker, simulators and bridge,
// cleanup() ends them. The tests then disturb one link of the chain and watch the broker's topics
// and the bridge's output.
class BridgeCommandTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void everyBoardIsPublishedWithItsValues();
    void killedBridgeLeavesEveryBoardOffline();
    void brokerThatComesBackGetsTheBoardsAgain();
    void silentBoardGoesOfflineAndComesBack();
    void anotherBoardBehindAPortIsAnotherBoard();
    void anotherHostKeepsItsOwnConnections();

private:
    bool startSecondLine(const QStringList& arguments = {"--address", "0x19"});
    void writeConfig(const QString& config, const QString& firstPath, const QString& secondPath);
    bool waitUntilEveryBoardIsOnline(TopicWatcher& watcher);
    QJsonObject latestState(TopicWatcher& watcher, const char* id);
    // What the bridge has said so far.
    const QByteArray& bridgeLog();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BrokerProcess> broker;
    std::unique_ptr<SimProcess> firstLine;
    std::unique_ptr<SimProcess> secondLine;
    std::unique_ptr<QProcess> bridge;
    // Output of the current bridge process collected so far; bridgeLog() adds to it.
    QByteArray said;
};

// A skip in this function skips the whole class, since no test can do without simulated boards.
void BridgeCommandTest::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
}

// The order matters: the configuration contains the broker's port and the paths of the simulated
// lines, so these must exist before it is written, and the bridge reads it when it starts.
void BridgeCommandTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    broker = std::make_unique<BrokerProcess>(dir->path());
    QVERIFY(broker->start());
    firstLine = std::make_unique<SimProcess>(QStringList{"--address", "0x16,0x17,0x18"});
    QVERIFY2(firstLine->start(), qPrintable(firstLine->error()));
    QVERIFY(startSecondLine());
    // The first line is named by the simulator's own port, the second by the link that
    // startSecondLine() can point elsewhere.
    writeConfig(dir->filePath("bridge.ini"), firstLine->portPath(), dir->filePath("line2"));
    bridge = std::make_unique<QProcess>();
    // Both output channels go into one, so bridgeLog() finds a message whichever of them it was
    // written to.
    bridge->setProcessChannelMode(QProcess::MergedChannels);
    bridge->start(cliPath(), {"bridge", "--config", dir->filePath("bridge.ini")});
    // Says only that the process is running. The tests wait for connections and boards themselves.
    QVERIFY(bridge->waitForStarted());
}

// readAll() hands out each byte once, so the pieces are gathered in a member; a message searched
// for twice would otherwise be gone the second time. The reference stays valid, but its content
// grows with later calls.
const QByteArray& BridgeCommandTest::bridgeLog() {
    said += bridge->readAll();
    return said;
}

void BridgeCommandTest::cleanup() {
    // The next test starts another bridge, and a search in its log must not find messages of this
    // one.
    said.clear();
    if (bridge) {
        bridge->kill();
        // Waits for the real end of the process, so that it no longer runs when simulators, broker
        // and folder are removed.
        bridge->waitForFinished();
    }
    bridge.reset();
    secondLine.reset();
    firstLine.reset();
    broker.reset();
    dir.reset();
}

// The second line's port is reached through a link of the test's own, which a new simulator
// takes over as a board that comes back on the same port.
bool BridgeCommandTest::startSecondLine(const QStringList& arguments) {
    // The default arguments bring back the board KV0001; other arguments put other boards behind
    // the same configured path.
    secondLine = std::make_unique<SimProcess>(arguments);
    if (!secondLine->start())
        return false;
    const QString link = dir->filePath("line2");
    // QFile::link() does not replace an existing name, so the old link has to go first. On the
    // first start there is none, and the failed removal is ignored.
    QFile::remove(link);
    return QFile::link(secondLine->portPath(), link);
}

void BridgeCommandTest::writeConfig(const QString& config, const QString& firstPath,
                                    const QString& secondPath) {
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The second line gives no baud rate, so the 115200 in the expected messages about it is the
    // default. Both paths are filled in by a single arg() call, so a percent sign in the first
    // cannot be taken for a place marker.
    file.write(QStringLiteral("[broker]\nhost=127.0.0.1\nport=%1\nclient_id=kelvane-test\n"
                              "topic_prefix=kelvane\ndiscovery_prefix=homeassistant\n\n"
                              "[poll]\ninterval=2\n\n"
                              "[line1]\npath=%2\nbaud=115200\naddresses=0x16,0x17,0x18\n\n"
                              "[line2]\npath=%3\naddresses=0x19\n")
                   .arg(broker->port())
                   .arg(firstPath, secondPath)
                   .toUtf8());
}

// Runs the event loop until each board has been seen online, or returns false after the limit. An
// "online" from any earlier moment counts, so to prove a return the caller needs a new watcher or
// a comparison of positions.
bool BridgeCommandTest::waitUntilEveryBoardIsOnline(TopicWatcher& watcher) {
    return QTest::qWaitFor(
        [&] {
            for (const SimulatedBoard& board : BOARDS) {
                if (!watcher.saw(availability(board.id, "online")))
                    return false;
            }
            return true;
        },
        WAIT_MS);
}

// Takes the newest state line, cuts off the topic and parses the rest. Without such a line the
// object is empty, which the callers use as the condition to wait on.
QJsonObject BridgeCommandTest::latestState(TopicWatcher& watcher, const char* id) {
    const QString topic = QStringLiteral("kelvane/%1/state ").arg(QLatin1String(id));
    const QStringList lines = watcher.seen().filter(topic);
    return lines.isEmpty() ? QJsonObject()
                           : QJsonDocument::fromJson(lines.last().mid(topic.size()).toUtf8()).object();
}

void BridgeCommandTest::everyBoardIsPublishedWithItsValues() {
    TopicWatcher watcher(broker->port());
    QVERIFY2(waitUntilEveryBoardIsOnline(watcher), qPrintable(watcher.seen().join('\n')));
    for (const SimulatedBoard& board : BOARDS) {
        // A board can be online before its first state has arrived.
        QTRY_VERIFY_WITH_TIMEOUT(!latestState(watcher, board.id).isEmpty(), WAIT_MS);
        const QJsonObject state = latestState(watcher, board.id);
        QCOMPARE(state.value("cells").toArray().size(), board.cells);
        QCOMPARE(state.value("version").toString(), QString("KLV-BMS-2.3.1"));
        QVERIFY(state.value("packMv").toInt() > 0);
        // Each board's own health: a cell each, and its energy counters from its own cycles.
        const QJsonObject health = state.value("health").toObject();
        QCOMPARE(health.value("cells").toArray().size(), board.cells);
        // isDouble() holds for every JSON number and fails for null and for a missing value, so a
        // counter of 0 is accepted but an absent one is not.
        QVERIFY(health.value("chargedWh").isDouble() && health.value("dischargedWh").isDouble());
        QVERIFY(health.value("readings").toInt() >= 1);
        const QString discovery =
            QStringLiteral("homeassistant/device/kelvane_%1/config ").arg(QLatin1String(board.id));
        // Checked without a wait: the discovery must already have been sent when the board's state
        // is there.
        QVERIFY2(!watcher.seen().filter(discovery).isEmpty(), board.id);
    }
}

// The broker speaks each board's last will.
void BridgeCommandTest::killedBridgeLeavesEveryBoardOffline() {
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    ::kill(static_cast<pid_t>(bridge->processId()), SIGKILL);
    // SIGKILL cannot be caught, so the bridge had no chance to say goodbye itself and these lines
    // can only come from the broker.
    for (const SimulatedBoard& board : BOARDS)
        KELVANE_WAIT_FOR_LINE(watcher, availability(board.id, "offline"));
}

// The first watcher lives in a block of its own, so it is gone before the broker is stopped.
void BridgeCommandTest::brokerThatComesBackGetsTheBoardsAgain() {
    {
        TopicWatcher watcher(broker->port());
        QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    }
    broker->stop();
    // The broker returns only after the bridge has noticed the loss, so that the reconnection is
    // what gets tested.
    QTRY_VERIFY_WITH_TIMEOUT(bridgeLog().contains("lost the broker"), WAIT_MS);
    QVERIFY(broker->start());
    // A new watcher, because the first had already seen all boards online and would be satisfied
    // at once.
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    for (const SimulatedBoard& board : BOARDS)
        QTRY_VERIFY_WITH_TIMEOUT(!latestState(watcher, board.id).isEmpty(), WAIT_MS);
    // The boards must have come back through the same process, not after an exit.
    QCOMPARE(bridge->state(), QProcess::Running);
}

void BridgeCommandTest::silentBoardGoesOfflineAndComesBack() {
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    // Ends the simulator and with it the board's answers, while the link with its name stays.
    secondLine.reset();
    KELVANE_WAIT_FOR_LINE(watcher, availability("KV0001", "offline"));
    // Marks the place after which the new "online" must appear; the one from the beginning of the
    // test lies before it.
    const int offlineAt = watcher.seen().lastIndexOf(availability("KV0001", "offline"));
    QVERIFY(startSecondLine());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().lastIndexOf(availability("KV0001", "online")) > offlineAt,
                             WAIT_MS);
    QVERIFY(watcher.saw(availability("KV0016", "online")));
    const QByteArray& log = bridgeLog();
    const QByteArray board =
        "board KV0001 ([line2] 0x19, " + dir->filePath("line2").toUtf8() + ", 115200 baud)";
    // Exactly one line for each change, however many rounds the board was silent.
    QCOMPARE(log.count(board + " stopped answering"), 1);
    QCOMPARE(log.count(board + " answers again"), 1);
}

// The second line's board is swapped for one with another serial number at the same address: a
// board of its own, and the one it replaced is offline.
void BridgeCommandTest::anotherBoardBehindAPortIsAnotherBoard() {
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    secondLine.reset();
    KELVANE_WAIT_FOR_LINE(watcher, availability("KV0001", "offline"));
    // With two addresses the simulator numbers its boards by address, so 0x19 now answers as
    // KV0019 and with 24 cells instead of 16. 0x1A is not in the configuration.
    QVERIFY(startSecondLine({"--address", "0x19,0x1A"}));
    KELVANE_WAIT_FOR_LINE(watcher, availability("KV0019", "online"));
    QTRY_VERIFY_WITH_TIMEOUT(!latestState(watcher, "KV0019").isEmpty(), WAIT_MS);
    QCOMPARE(latestState(watcher, "KV0019").value("cells").toArray().size(), 24);
    // The newest word on the old board must still be "offline", although its address answers
    // again.
    QCOMPARE(watcher.seen().filter("kelvane/KV0001/availability ").last(), availability("KV0001", "offline"));
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeLog().contains("board KV0019 ([line2] 0x19, " +
                                                   dir->filePath("line2").toUtf8() +
                                                   ", 115200 baud) answers in place of board KV0001"),
                              bridgeLog().constData(), WAIT_MS);
    // The change must be reported as a replacement only, not as the return of the old board.
    QVERIFY2(!bridgeLog().contains("KV0001 ([line2] 0x19, " + dir->filePath("line2").toUtf8() +
                                   ", 115200 baud) answers again"),
             bridgeLog().constData());
}

// A second host runs the same configuration with boards of the same serial numbers: each keeps its
// own connections, none takes the other's.
void BridgeCommandTest::anotherHostKeepsItsOwnConnections() {
    // A trial run with a command that does nothing. Where the system does not permit such a
    // namespace, or has no unshare, the result is not 0 and the test is skipped.
    if (QProcess::execute("unshare", {"--uts", "--map-root-user", "true"}) != 0)
        QSKIP("no namespace of its own for a second host name (unshare --uts --map-root-user)");
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    SimProcess otherFirstLine({"--address", "0x16,0x17,0x18"});
    SimProcess otherSecondLine({"--address", "0x19"});
    QVERIFY2(otherFirstLine.start(), qPrintable(otherFirstLine.error()));
    QVERIFY2(otherSecondLine.start(), qPrintable(otherSecondLine.error()));
    const QString otherConfig = dir->filePath("other-host.ini");
    // Written by the same function, with the same client id and the same broker, so only the host
    // name and the serial ports differ between the two bridges.
    writeConfig(otherConfig, otherFirstLine.portPath(), otherSecondLine.portPath());
    QProcess otherHost;
    otherHost.setProcessChannelMode(QProcess::MergedChannels);
    // The shell sets the host name inside the namespace and is then replaced by the bridge through
    // exec, so that kill() reaches the bridge and not a shell around it. Program and configuration
    // arrive as $0 and $1, and the quotes keep paths with spaces whole.
    otherHost.start("unshare", {"--uts", "--map-root-user", "sh", "-c",
                                "hostname kelvane-other-host && exec \"$0\" bridge --config \"$1\"",
                                cliPath(), otherConfig});
    QVERIFY(otherHost.waitForStarted());
    QByteArray otherSaid;
    // The condition is evaluated again and again, and each time adds the new output to what was
    // read before.
    QTRY_VERIFY2_WITH_TIMEOUT((otherSaid += otherHost.readAll()).contains("connected to broker"),
                              otherSaid.constData(), WAIT_MS);
    // Two rounds of both bridges after the other host's first client connected.
    const int seenBefore = watcher.seen().filter("kelvane/KV0001/state ").size();
    // Two bridges times two rounds make four more lines: with 3 seen before, the wait ends at 7.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().filter("kelvane/KV0001/state ").size() >= seenBefore + 4,
                             WAIT_MS);
    otherHost.kill();
    otherHost.waitForFinished();
    // If both hosts used one client id, the broker would close one connection in favour of the
    // other and log these words; the bridge on this side would then report a lost broker, which
    // the next check rules out.
    QVERIFY2(!broker->log().contains("already connected"), broker->log().constData());
    QVERIFY2(!bridgeLog().contains("lost the broker"), bridgeLog().constData());
}

QTEST_GUILESS_MAIN(BridgeCommandTest)
#include "tst_bridge_cli.moc"
