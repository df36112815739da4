// kelvane-cli bridge in read-only mode, as a service runs it, against two simulated boards on one
// line that this process serves: whatever the line goes through, the boards hear nothing but reads.

#include "link/protocol.h"
#include "sim/pty_board.h"
#include "support/broker_process.h"
#include "support/cli_process.h"
#include "support/image_bytes.h"

#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <map>
#include <signal.h>

namespace {

constexpr int WAIT_MS = 30000;
const QList<uint8_t> ADDRESSES{0x16, 0x17};
const QStringList IDS{"KV0016", "KV0017"};
// Where the board at 0x17 goes while it does not answer: an address the bridge never asks.
constexpr uint8_t ADDRESS_NOBODY_ASKS = 0x1E;

// The request as it would change the board; empty for a read.
QString writeIn(const QByteArray& request) {
    const auto command = static_cast<uint8_t>(request.at(2));
    const QByteArray data = request.mid(protocol::HEADER_SIZE, static_cast<uint8_t>(request.at(3)));
    const QString named =
        QStringLiteral("%1 %2").arg(protocol::commandName(command), QString::fromLatin1(request.toHex(' ')));
    switch (command) {
    case CMD_WRITE_EEPROM:
    case CMD_ID_WRITE_OTA_TOTAL:
    case CMD_ID_WRITE_OTA_DATA:
        return named;
    case CMD_BALANCE_SWITCH:
    case CMD_HEAT_SWITCH:
        return data == QByteArray(1, static_cast<char>(protocol::SWITCH_QUERY)) ? QString() : named;
    default:
        return {};
    }
}

// The boards of the line on a terminal this process serves, which the bridge's configuration
// reaches through a link; every request each board heard, and its parameters as they began.
class ListenedLine {
public:
    explicit ListenedLine(const QString& link) : link(link) {
        pty.serveAddresses(ADDRESSES);
        QObject::connect(&pty, &PtyBoard::served, &pty, [this](int, const QByteArray& request) {
            heard[static_cast<uint8_t>(request.at(1))] << request;
        });
        for (int board = 0; board < pty.boardCount(); ++board)
            parametersBefore << imagebytes::imageOf(pty.model(board));
    }
    bool open() { return pty.open() && QFile::link(pty.portName(), link); }
    // The line goes away and comes back on a terminal of its own; meanwhile the link leads nowhere.
    bool reopen() {
        QFile::remove(link);
        pty.hangUp();
        return open();
    }
    void moveBoard(int board, uint8_t address) { pty.model(board).setAddress(address); }

    // One per read cycle: the heating query ends it.
    int readCycles(uint8_t address) {
        const QList<QByteArray>& requests = heard[address];
        return static_cast<int>(
            std::count_if(requests.begin(), requests.end(), [](const QByteArray& request) {
                return static_cast<uint8_t>(request.at(2)) == CMD_HEAT_SWITCH;
            }));
    }
    QStringList writesHeard() const {
        QStringList writes;
        for (const auto& board : heard) {
            for (const QByteArray& request : board.second)
                writes << writeIn(request);
        }
        writes.removeAll(QString());
        return writes;
    }
    // Each byte of the board's parameters that is no longer as it began.
    QStringList changedParameters(int board) {
        const QByteArray now = imagebytes::imageOf(pty.model(board));
        const QByteArray& before = parametersBefore.at(board);
        QStringList changed;
        for (int offset = 0; offset < protocol::EEPROM_SIZE; ++offset) {
            if (now.at(offset) != before.at(offset))
                changed << QStringLiteral("0x%1: %2 -> %3")
                               .arg(offset, 3, 16, QLatin1Char('0'))
                               .arg(static_cast<uint8_t>(before.at(offset)), 2, 16, QLatin1Char('0'))
                               .arg(static_cast<uint8_t>(now.at(offset)), 2, 16, QLatin1Char('0'));
        }
        return changed;
    }
    int boardCount() const { return pty.boardCount(); }

private:
    const QString link;
    PtyBoard pty;
    std::map<uint8_t, QList<QByteArray>> heard;
    QByteArrayList parametersBefore;
};

// kelvane-cli bridge with a configuration, and what it has said so far.
class BridgeCommand {
public:
    explicit BridgeCommand(const QString& config) {
        process.setProcessChannelMode(QProcess::MergedChannels);
        process.start(cliPath(), {"bridge", "--config", config});
    }
    bool isRunning() { return process.waitForStarted() && process.state() == QProcess::Running; }
    const QByteArray& log() {
        said += process.readAll();
        return said;
    }
    bool hasSaid(const QString& line, int times) { return log().count(line.toUtf8()) >= times; }
    // As systemd stops the service.
    void terminate() { ::kill(static_cast<pid_t>(process.processId()), SIGTERM); }
    bool hasEnded() const { return process.state() == QProcess::NotRunning; }
    bool endedWell() const { return process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0; }

private:
    QProcess process;
    QByteArray said;
};

// How the bridge names the board at ADDRESSES[index] in its log.
QString boardInLog(int index, const QString& line) {
    return QStringLiteral("board %1 ([bus1] 0x%2, %3, 115200 baud) ")
        .arg(IDS[index])
        .arg(ADDRESSES[index], 2, 16)
        .arg(line);
}

#define WAIT_UNTIL_SAID(bridge, line, times)                                                                 \
    QTRY_VERIFY2_WITH_TIMEOUT((bridge).hasSaid(line, times), (bridge).log().constData(), WAIT_MS)

} // namespace

class BridgeReadOnlyTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void boardsHearOnlyReads_data();
    void boardsHearOnlyReads();

private:
    bool writeConfig(const QString& path, int brokerPort, const QString& readOnlyLine, const QString& line);
};

void BridgeReadOnlyTest::initTestCase() {
    if (!QFile::exists(cliPath()))
        QSKIP("kelvane-cli is not built");
}

void BridgeReadOnlyTest::boardsHearOnlyReads_data() {
    QTest::addColumn<QString>("readOnlyLine");
    QTest::newRow("read_only left out") << QString();
    QTest::newRow("read_only=true") << QStringLiteral("read_only=true\n");
}

bool BridgeReadOnlyTest::writeConfig(const QString& path, int brokerPort, const QString& readOnlyLine,
                                     const QString& line) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) &&
           file.write(QStringLiteral("[broker]\nhost=127.0.0.1\nport=%1\nclient_id=kelvane-read-only\n\n"
                                     "[poll]\ninterval=2\n%2\n"
                                     "[bus1]\npath=%3\nbaud=115200\naddresses=0x16,0x17\n")
                          .arg(brokerPort)
                          .arg(readOnlyLine, line)
                          .toUtf8()) > 0;
}

// Both boards are announced, the one at 0x17 stops answering for a while (what goes to 0x17 then
// reaches no board), then the whole line is lost and comes back, and two more rounds are read
// before the bridge is stopped. Every request either board heard is a read, and both boards'
// parameters are as they were.
void BridgeReadOnlyTest::boardsHearOnlyReads() {
    QFETCH(QString, readOnlyLine);
    QTemporaryDir dir;
    BrokerProcess broker(dir.path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    const QString link = dir.filePath("bus1");
    ListenedLine line(link);
    QVERIFY(line.open());
    QVERIFY(writeConfig(dir.filePath("bridge.ini"), broker.port(), readOnlyLine, link));
    BridgeCommand bridge(dir.filePath("bridge.ini"));
    QVERIFY(bridge.isRunning());

    for (const QString& id : IDS) {
        const QString discovery = QStringLiteral("homeassistant/device/kelvane_%1/config ").arg(id);
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.seen().filter(discovery).isEmpty(), WAIT_MS);
    }
    line.moveBoard(1, ADDRESS_NOBODY_ASKS);
    WAIT_UNTIL_SAID(bridge, boardInLog(1, link) + "stopped answering", 1);
    line.moveBoard(1, ADDRESSES[1]);
    WAIT_UNTIL_SAID(bridge, boardInLog(1, link) + "answers again", 1);
    QVERIFY(line.reopen());
    WAIT_UNTIL_SAID(bridge, boardInLog(0, link) + "answers again", 1);
    WAIT_UNTIL_SAID(bridge, boardInLog(1, link) + "answers again", 2);
    std::map<uint8_t, int> cyclesBefore;
    for (uint8_t address : ADDRESSES)
        cyclesBefore[address] = line.readCycles(address);
    for (uint8_t address : ADDRESSES)
        QTRY_VERIFY_WITH_TIMEOUT(line.readCycles(address) >= cyclesBefore[address] + 2, WAIT_MS);
    bridge.terminate();
    QTRY_VERIFY_WITH_TIMEOUT(bridge.hasEnded(), WAIT_MS);
    QVERIFY2(bridge.endedWell(), bridge.log().constData());
    // What the bridge wrote as it ended is heard too.
    QCoreApplication::processEvents();

    const QStringList writes = line.writesHeard();
    QVERIFY2(writes.isEmpty(), qPrintable(writes.join('\n')));
    for (int board = 0; board < line.boardCount(); ++board) {
        const QStringList changed = line.changedParameters(board);
        QVERIFY2(changed.isEmpty(), qPrintable(IDS[board] + ": " + changed.join(", ")));
    }
}

QTEST_GUILESS_MAIN(BridgeReadOnlyTest)
#include "tst_bridge_read_only.moc"
