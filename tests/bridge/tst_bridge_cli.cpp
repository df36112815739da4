// kelvane-cli bridge as a service runs it: three simulated boards on one line and one on another,
// Debian's broker, and a subscriber that sees what the broker holds.

#include "support/broker_process.h"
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

constexpr int WAIT_MS = 30000;

// Serial number and series count of each simulated board; the one board of the second line keeps
// the template's parameters.
struct SimulatedBoard {
    const char* id;
    int cells;
};
const SimulatedBoard BOARDS[] = {{"KV0016", 16}, {"KV0017", 8}, {"KV0018", 32}, {"KV0001", 16}};

QString cliPath() {
    return SimProcess::binDir() + QStringLiteral("/kelvane-cli");
}

QString availability(const char* id, const char* state) {
    return QStringLiteral("kelvane/%1/availability %2").arg(QLatin1String(id), QLatin1String(state));
}

} // namespace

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
    void unusableConfigurationStartsNothing_data();
    void unusableConfigurationStartsNothing();

private:
    bool startSecondLine();
    void writeConfig();
    bool waitUntilEveryBoardIsOnline(TopicWatcher& watcher);
    QJsonObject latestState(TopicWatcher& watcher, const char* id);
    // What the bridge has said so far.
    const QByteArray& bridgeLog();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BrokerProcess> broker;
    std::unique_ptr<SimProcess> firstLine;
    std::unique_ptr<SimProcess> secondLine;
    std::unique_ptr<QProcess> bridge;
    QByteArray said;
};

void BridgeCommandTest::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
}

void BridgeCommandTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    broker = std::make_unique<BrokerProcess>(dir->path());
    QVERIFY(broker->start());
    firstLine = std::make_unique<SimProcess>(QStringList{"--address", "0x16,0x17,0x18"});
    QVERIFY2(firstLine->start(), qPrintable(firstLine->error()));
    QVERIFY(startSecondLine());
    writeConfig();
    bridge = std::make_unique<QProcess>();
    bridge->setProcessChannelMode(QProcess::MergedChannels);
    bridge->start(cliPath(), {"bridge", "--config", dir->filePath("bridge.ini")});
    QVERIFY(bridge->waitForStarted());
}

const QByteArray& BridgeCommandTest::bridgeLog() {
    said += bridge->readAll();
    return said;
}

void BridgeCommandTest::cleanup() {
    said.clear();
    if (bridge) {
        bridge->kill();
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
bool BridgeCommandTest::startSecondLine() {
    secondLine = std::make_unique<SimProcess>(QStringList{"--address", "0x19"});
    if (!secondLine->start())
        return false;
    const QString link = dir->filePath("line2");
    QFile::remove(link);
    return QFile::link(secondLine->portPath(), link);
}

void BridgeCommandTest::writeConfig() {
    QFile file(dir->filePath("bridge.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("[broker]\nhost=127.0.0.1\nport=%1\nclient_id=kelvane-test\n"
                              "topic_prefix=kelvane\ndiscovery_prefix=homeassistant\n\n"
                              "[poll]\ninterval=2\n\n"
                              "[line1]\npath=%2\nbaud=115200\naddresses=0x16,0x17,0x18\n\n"
                              "[line2]\npath=%3\naddresses=0x19\n")
                   .arg(broker->port())
                   .arg(firstLine->portPath(), dir->filePath("line2"))
                   .toUtf8());
}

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
        QTRY_VERIFY_WITH_TIMEOUT(!latestState(watcher, board.id).isEmpty(), WAIT_MS);
        const QJsonObject state = latestState(watcher, board.id);
        QCOMPARE(state.value("cells").toArray().size(), board.cells);
        QCOMPARE(state.value("version").toString(), QString("KLV-BMS-2.3.1"));
        QVERIFY(state.value("packMv").toInt() > 0);
        const QString discovery =
            QStringLiteral("homeassistant/sensor/kelvane_%1/").arg(QLatin1String(board.id));
        QVERIFY2(!watcher.seen().filter(discovery).isEmpty(), board.id);
    }
}

// The broker speaks each board's last will.
void BridgeCommandTest::killedBridgeLeavesEveryBoardOffline() {
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    ::kill(static_cast<pid_t>(bridge->processId()), SIGKILL);
    for (const SimulatedBoard& board : BOARDS)
        KELVANE_WAIT_FOR_LINE(watcher, availability(board.id, "offline"));
}

void BridgeCommandTest::brokerThatComesBackGetsTheBoardsAgain() {
    {
        TopicWatcher watcher(broker->port());
        QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    }
    broker->stop();
    QTRY_VERIFY_WITH_TIMEOUT(bridgeLog().contains("lost the broker"), WAIT_MS);
    QVERIFY(broker->start());
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    for (const SimulatedBoard& board : BOARDS)
        QTRY_VERIFY_WITH_TIMEOUT(!latestState(watcher, board.id).isEmpty(), WAIT_MS);
    QCOMPARE(bridge->state(), QProcess::Running);
}

void BridgeCommandTest::silentBoardGoesOfflineAndComesBack() {
    TopicWatcher watcher(broker->port());
    QVERIFY(waitUntilEveryBoardIsOnline(watcher));
    secondLine.reset();
    KELVANE_WAIT_FOR_LINE(watcher, availability("KV0001", "offline"));
    const int offlineAt = watcher.seen().lastIndexOf(availability("KV0001", "offline"));
    QVERIFY(startSecondLine());
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().lastIndexOf(availability("KV0001", "online")) > offlineAt,
                             WAIT_MS);
    QVERIFY(watcher.saw(availability("KV0016", "online")));
    const QByteArray& log = bridgeLog();
    QCOMPARE(log.count("board KV0001 ([line2] 0x19) stopped answering"), 1);
    QCOMPARE(log.count("board KV0001 ([line2] 0x19) answers again"), 1);
}

void BridgeCommandTest::unusableConfigurationStartsNothing_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("named");
    QTest::newRow("unknown key") << "[broker]\nhots=127.0.0.1\n[line1]\npath=/dev/null\n"
                                 << "[broker] hots";
    QTest::newRow("line without a path") << "[line1]\nbaud=9600\n"
                                         << "[line1] path";
}

void BridgeCommandTest::unusableConfigurationStartsNothing() {
    QFETCH(QString, text);
    QFETCH(QString, named);
    bridge->kill();
    bridge->waitForFinished();
    QFile file(dir->filePath("bad.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.toUtf8());
    file.close();
    QProcess run;
    run.start(cliPath(), {"bridge", "--config", file.fileName()});
    QVERIFY(run.waitForFinished(WAIT_MS));
    QCOMPARE(run.exitCode(), 2);
    const QString error = QString::fromUtf8(run.readAllStandardError());
    QVERIFY2(error.contains(named), qPrintable(error));
    QCOMPARE(error.count('\n'), 1);
}

QTEST_GUILESS_MAIN(BridgeCommandTest)
#include "tst_bridge_cli.moc"
