#include "board_state.h"
#include "bridge/bridge.h"
#include "bridge/ha_discovery.h"
#include "support/broker_process.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int CONNECT_MS = 30000;
const QString VERSION = QStringLiteral("KLV-BMS-2.3.1");

BrokerConfig brokerAt(int port) {
    BrokerConfig broker;
    broker.port = port;
    return broker;
}

// A simulated board of the bridge, and the poller's view of it.
struct PolledBoard {
    BoardAddress address;
    BoardModel model;
    QString id;

    PolledBoard(const QString& section, uint8_t busAddress, const QString& expectedId)
        : address{section, busAddress}, id(expectedId) {
        makeBusBoard(model, busAddress);
    }
    QJsonObject state() { return stateOf(model); }
    QString stateLine(const QJsonObject& state) const {
        return "kelvane/" + id + "/state " + QJsonDocument(state).toJson(QJsonDocument::Compact);
    }
    QString availabilityLine(const char* availability) const {
        return "kelvane/" + id + "/availability " + availability;
    }
};

QStringList logged(const QSignalSpy& spy) {
    QStringList lines;
    for (const QList<QVariant>& line : spy)
        lines << line.at(0).toString();
    return lines;
}

} // namespace

class TestBridge : public QObject {
    Q_OBJECT

private slots:
    void init();
    void publishesEveryBoardAndItsAvailability();
    void logsOneLinePerBrokerChange();
    void leavesBoardsItCannotNameAlone();

private:
    bool identify(Bridge& bridge, PolledBoard& board);

    std::unique_ptr<QTemporaryDir> dir;
};

void TestBridge::init() {
    dir = std::make_unique<QTemporaryDir>();
}

bool TestBridge::identify(Bridge& bridge, PolledBoard& board) {
    QString error;
    const bool named = bridge.identify(board.address, imageOf(board.model), VERSION, &error);
    if (!named)
        qWarning("%s", qPrintable(error));
    return named && bridge.boardId(board.address) == board.id;
}

// Two boards on one line (16 and 32 cells) and one on another with the serial number of the first,
// which takes the name of its line and address.
void TestBridge::publishesEveryBoardAndItsAvailability() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    PolledBoard boards[] = {{"bus1", 0x16, "KV0016"}, {"bus1", 0x18, "KV0018"}, {"bus2", 0x16, "bus2-16"}};
    boards[2].model.loadImage(boards[0].model.eeprom());
    auto bridge = std::make_unique<Bridge>(brokerAt(broker.port()));
    QSignalSpy logs(bridge.get(), &Bridge::logLine);
    for (PolledBoard& board : boards) {
        QVERIFY(identify(*bridge, board));
        const QJsonObject state = board.state();
        bridge->publishState(board.address, state);
        KELVANE_WAIT_FOR_LINE(watcher, board.stateLine(state));
        KELVANE_WAIT_FOR_LINE(watcher, board.availabilityLine("online"));
        const hadiscovery::BoardDescription description =
            hadiscovery::describe(board.id, board.model.eeprom(), VERSION);
        const hadiscovery::Message lastCell =
            hadiscovery::messages(description, brokerAt(broker.port())).last();
        KELVANE_WAIT_FOR_LINE(watcher, lastCell.topic + ' ' + lastCell.payload);
    }
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 1, CONNECT_MS);

    PolledBoard& silent = boards[1];
    bridge->reportFailure(silent.address);
    bridge->reportFailure(silent.address);
    KELVANE_WAIT_FOR_LINE(watcher, silent.availabilityLine("offline"));
    const QJsonObject state = silent.state();
    bridge->publishState(silent.address, state);
    KELVANE_WAIT_FOR_LINE(watcher, silent.stateLine(state));
    QTRY_VERIFY(watcher.seen().lastIndexOf(silent.availabilityLine("online")) >
                watcher.seen().lastIndexOf(silent.availabilityLine("offline")));
    QCOMPARE(logged(logs), QStringList({QStringLiteral("connected to broker 127.0.0.1:%1").arg(broker.port()),
                                        "board KV0018 ([bus1] 0x18) stopped answering",
                                        "board KV0018 ([bus1] 0x18) answers again"}));

    bridge.reset();
    for (const PolledBoard& board : boards)
        QTRY_VERIFY(watcher.seen().lastIndexOf(board.availabilityLine("offline")) >
                    watcher.seen().lastIndexOf(board.availabilityLine("online")));
}

void TestBridge::logsOneLinePerBrokerChange() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    Bridge bridge(brokerAt(broker.port()));
    QSignalSpy logs(&bridge, &Bridge::logLine);
    PolledBoard boards[] = {{"bus1", 0x16, "KV0016"}, {"bus1", 0x17, "KV0017"}, {"bus2", 0x1E, "KV001E"}};
    for (PolledBoard& board : boards)
        QVERIFY(identify(bridge, board));
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 1, CONNECT_MS);

    broker.stop();
    QTRY_VERIFY2_WITH_TIMEOUT(logs.size() == 2, qPrintable(logged(logs).join(" / ")), CONNECT_MS);
    const QJsonObject latest = boards[2].state();
    bridge.publishState(boards[2].address, latest);
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    KELVANE_WAIT_FOR_LINE(watcher, boards[2].stateLine(latest));
    for (const PolledBoard& board : boards)
        KELVANE_WAIT_FOR_LINE(watcher, board.availabilityLine("online"));

    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    const QStringList lines = logged(logs);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), "connected to broker " + where);
    QVERIFY2(lines.at(1).startsWith("lost the broker " + where + ": "), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), "connected to broker " + where);
}

// A board whose image has not come is not published, and an image of the wrong size names none.
void TestBridge::leavesBoardsItCannotNameAlone() {
    BrokerProcess broker(dir->path());
    Bridge bridge(brokerAt(broker.port()));
    QSignalSpy logs(&bridge, &Bridge::logLine);
    const BoardAddress board{"bus1", 0x16};
    bridge.publishState(board, QJsonObject{{"soc", 65}});
    bridge.reportFailure(board);
    QString error;
    QVERIFY(!bridge.identify(board, QByteArray(511, 'K'), VERSION, &error));
    QCOMPARE(error, "board at [bus1] 0x16: a parameter image of 512 bytes, not 511");
    QCOMPARE(bridge.boardId(board), QString());
    QVERIFY(logs.isEmpty());
}

QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
