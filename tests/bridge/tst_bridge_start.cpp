// kelvane-cli bridge as it starts: the configurations it refuses before anything starts, and what it
// says when a port is held by another program or no board answers.

#include "support/broker_process.h"
#include "support/cli_process.h"
#include "support/sim_process.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <sys/stat.h>

namespace {

// An upper bound for a wait, not a delay: the waits that use it return as soon as their condition
// holds, so a passing run does not take this long.
constexpr int WAIT_MS = 30000;
constexpr int POLL_SECONDS = 2;

} // namespace

class BridgeStartTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void refusesAConfigurationItCannotUse_data();
    void refusesAConfigurationItCannotUse();
    void namesAPortHeldByAnotherProgram();
    void connectsWhenNoBoardAnswers();
    void saysOnceThatABoardDoesNotAnswer();

private:
    // A configuration of one line on this port, polling these addresses, publishing to the broker.
    QString writeConfig(const QString& path, const QString& addresses);
    void startBridge(const QString& config);
    // What the bridge has said so far.
    QString bridgeLog();

    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<BrokerProcess> broker;
    std::unique_ptr<QProcess> bridge;
    QString said;
};

void BridgeStartTest::initTestCase() {
    // QSKIP here skips the whole class, the refusal rows included, although those do not use the
    // simulator.
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
}

// Runs before each test and each data row, so none sees another's files. The folder comes first
// because the broker is given its path. The broker is not started here: a test that needs it calls
// broker->start() itself, and the refusal rows do without.
void BridgeStartTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    broker = std::make_unique<BrokerProcess>(dir->path());
}

// Runs after a failed check too, so a bridge left running by an early return ends here. The bridge
// is killed and waited for before the broker and the folder go, and the log is emptied so that the
// next test does not find this one's lines.
void BridgeStartTest::cleanup() {
    said.clear();
    if (bridge) {
        bridge->kill();
        bridge->waitForFinished();
    }
    bridge.reset();
    broker.reset();
    dir.reset();
}

// Returns an empty path if the file cannot be opened. The local QFile closes on return, so the
// text is on disk before startBridge() hands the path to the bridge.
QString BridgeStartTest::writeConfig(const QString& path, const QString& addresses) {
    const QString config = dir->filePath("bridge.ini");
    QFile file(config);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // Each single arg() fills the lowest marker left: the port takes %1, the interval %2. The last
    // two strings go in together, so a path with a percent sign and a digit in it is not taken for
    // another marker.
    file.write(QStringLiteral("[broker]\nport=%1\nclient_id=kelvane-test\n[poll]\ninterval=%2\n"
                              "[line1]\npath=%3\nbaud=115200\naddresses=%4\n")
                   .arg(broker->port())
                   .arg(POLL_SECONDS)
                   .arg(path, addresses)
                   .toUtf8());
    return config;
}

void BridgeStartTest::startBridge(const QString& config) {
    bridge = std::make_unique<QProcess>();
    // Must be set before start(). Output and errors then arrive in one stream, and bridgeLog()
    // finds a line whichever of the two it was written to.
    bridge->setProcessChannelMode(QProcess::MergedChannels);
    bridge->start(cliPath(), {"bridge", "--config", config});
    QVERIFY(bridge->waitForStarted());
}

QString BridgeStartTest::bridgeLog() {
    // readAll() empties the process's buffer, so the text is gathered in said. Without that, a
    // line that arrived while a test waited for an earlier one would be lost to the next check.
    said += QString::fromUtf8(bridge->readAll());
    return said;
}

void BridgeStartTest::refusesAConfigurationItCannotUse_data() {
    // The rows are built before init() makes the folder, and each row gets a new one, so the real
    // path can be put in place of DIR only in the test itself.
    QTest::addColumn<QString>("text"); // DIR stands for the test's folder
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("expected");
    const QString line = "[line1]\npath=/dev/null\n";
    QTest::newRow("unknown key") << "[broker]\nhots=127.0.0.1\n" + line << "bridge.ini"
                                 << "DIR/bridge.ini: [broker] hots: unknown key";
    QTest::newRow("line without a path")
        << "[line1]\nbaud=9600\n"
        << "bridge.ini"
        << "DIR/bridge.ini: [line1] path: missing; every serial line needs one";
    // The text still goes to bridge.ini, but --config names the pipe, so this row is about the
    // configuration file itself.
    QTest::newRow("configuration a pipe") << line << "fifo"
                                          << "DIR/fifo: cannot read: not a regular file";
    QTest::newRow("password file a pipe")
        << "[broker]\npassword_file=DIR/fifo\n" + line << "bridge.ini"
        << "DIR/bridge.ini: [broker] password_file: cannot read DIR/fifo: not a regular file";
    QTest::newRow("password file without end")
        << "[broker]\npassword_file=/dev/zero\n" + line << "bridge.ini"
        << "DIR/bridge.ini: [broker] password_file: cannot read /dev/zero: not a regular file";
    QTest::newRow("authority a pipe") << "[broker]\nca_file=DIR/fifo\n" + line << "bridge.ini"
                                      << "DIR/bridge.ini: [broker] ca_file: cannot read DIR/fifo: not a "
                                         "regular file";
}

// Exit status 2 with one line naming the file, the section and the key, at once.
void BridgeStartTest::refusesAConfigurationItCannotUse() {
    QFETCH(QString, text);
    QFETCH(QString, config);
    QFETCH(QString, expected);
    // Made for each row, used or not. Nothing ever writes to it, so a plain open for reading would
    // block; /dev/zero opens but never ends. Either would show as a timeout below.
    QCOMPARE(::mkfifo(QFile::encodeName(dir->filePath("fifo")).constData(), 0600), 0);
    QFile file(dir->filePath("bridge.ini"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(text.replace("DIR", dir->path()).toUtf8());
    file.close();
    QProcess run;
    run.start(cliPath(), {"bridge", "--config", dir->filePath(config)});
    // False after the timeout. The process is killed before the check, because a failed QVERIFY2
    // leaves the function at once.
    const bool ended = run.waitForFinished(WAIT_MS);
    if (!ended)
        run.kill();
    QVERIFY2(ended, "still running");
    QCOMPARE(run.exitCode(), 2);
    // The whole error output is compared, so a second line or a missing line end fails as well.
    QCOMPARE(QString::fromUtf8(run.readAllStandardError()),
             "kelvane-cli: " + expected.replace("DIR", dir->path()) + '\n');
}

// As kelvane-cli says it, and the line is read once the other program lets go of the port.
void BridgeStartTest::namesAPortHeldByAnotherProgram() {
    QVERIFY2(broker->start(), broker->log().constData());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    QProcess holder;
    holder.start(cliPath(), {"--port", sim.portPath(), "read", "--every", "60"});
    // The first output is the sign that the holder has the port; a bridge started sooner might
    // open it first. With 60 s between readings the holder stays alive until it is terminated
    // below.
    QVERIFY(holder.waitForReadyRead(WAIT_MS));
    startBridge(writeConfig(sim.portPath(), "0x16"));
    const QString held =
        QStringLiteral("[line1] cannot open %1: %1 is in use by another program; trying again "
                       "every second")
            .arg(sim.portPath());
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeLog().contains(held), qPrintable(bridgeLog()), WAIT_MS);

    // Created before the holder is told to end, so that it is there when the port comes free.
    TopicWatcher watcher(broker->port());
    holder.terminate();
    QVERIFY(holder.waitForFinished());
    KELVANE_WAIT_FOR_LINE(watcher, QStringLiteral("kelvane/KV0001/availability online"));
}

// The broker is reached and said to be, and the board that does not answer is named with its port,
// baud rate and address.
void BridgeStartTest::connectsWhenNoBoardAnswers() {
    QVERIFY2(broker->start(), broker->log().constData());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // The port opens but nothing answers at 0x17, so the silence is the board's and not the
    // port's.
    startBridge(writeConfig(sim.portPath(), "0x17"));
    const QString connected = QStringLiteral("connected to broker 127.0.0.1:%1").arg(broker->port());
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeLog().contains(connected), qPrintable(bridgeLog()), WAIT_MS);
    const QString silent =
        QStringLiteral("board at [line1] 0x17 (%1, 115200 baud) does not answer").arg(sim.portPath());
    // The log keeps what came before, so the two lines may appear in either order.
    QTRY_VERIFY2_WITH_TIMEOUT(bridgeLog().contains(silent), qPrintable(bridgeLog()), WAIT_MS);
}

// However many rounds it misses.
void BridgeStartTest::saysOnceThatABoardDoesNotAnswer() {
    QVERIFY2(broker->start(), broker->log().constData());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    TopicWatcher watcher(broker->port());
    // 0x16 answers and 0x17 does not. The state messages of the first serve as the clock for the
    // rounds the second misses.
    startBridge(writeConfig(sim.portPath(), "0x16,0x17"));
    constexpr int ROUNDS = 3;
    // The space after the topic ends the match there, so no longer topic is counted.
    QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().filter("kelvane/KV0001/state ").size() >= ROUNDS, WAIT_MS);
    const QString silent =
        QStringLiteral("board at [line1] 0x17 (%1, 115200 baud) does not answer").arg(sim.portPath());
    // Exactly one: zero would mean that the silent board was never named.
    QCOMPARE(bridgeLog().count(silent), 1);
}

QTEST_GUILESS_MAIN(BridgeStartTest)
#include "tst_bridge_start.moc"
