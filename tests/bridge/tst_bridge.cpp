/*
 * Drives a Bridge inside the test process against a broker process and judges it by what a
 * separate subscriber, the TopicWatcher, receives and by the lines it logs. Tests either hand the
 * bridge images, states and failures directly, or let a BusPoller read simulated boards over a
 * pseudo terminal and report to it. In both cases a board has to be identified from its parameter
 * image before anything can be published under its id. Each PolledBoard pairs a simulated board
 * with the id the bridge is expected to give it. The waits run the event loop, on which the
 * bridge's connections and signals depend.
 */
#include "board_state.h"
#include "bridge/bridge.h"
#include "bridge/bus_poller.h"
#include "bridge/device_discovery.h"
#include "bridge/ha_discovery.h"
#include "monitor/cell_summary.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "sim/pty_board.h"
#include "support/broker_config.h"
#include "support/broker_process.h"
#include "support/image_bytes.h"

#include <QJsonDocument>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Upper limit in milliseconds for waits on connections and polling rounds. The waits end as soon
// as their condition holds, so the 30 seconds are spent only by a run that fails.
constexpr int CONNECT_MS = 30000;
// The shortest interval the settings allow, because the tests with a poller have to sit through
// several rounds.
constexpr int POLL_S = settingsstore::MIN_POLL_SECONDS;
// Handed to identify() by the direct tests, but compared with what was read from the simulated
// board in the last test, so it must stay equal to the version the simulator answers with.
const QString VERSION = QStringLiteral("KLV-BMS-2.3.1");

// A simulated board of the bridge, and the poller's view of it.
struct PolledBoard {
    // Section and bus address together are the key in calls to the bridge; the same bus address
    // can occur on two lines.
    BoardAddress address;
    BoardModel model;
    // The id the test expects, written down by hand and never taken from the bridge; identify()
    // compares the two.
    QString id;

    // The model is prepared for its bus address, and the serial number follows from it: 0x16 is
    // expected as KV0016 and 0x1E as KV001E.
    PolledBoard(const QString& section, uint8_t busAddress, const QString& expectedId)
        : address{section, busAddress}, id(expectedId) {
        makeBusBoard(model, busAddress);
    }
    // Changes one field in a copy of the image and loads the whole copy back, so the other
    // parameters stay as they were. Call it before identify(), which passes on the image as it is
    // at that moment. An empty text is used for a board without a serial number.
    void setSerialNumber(const QString& serial) {
        uint8_t image[protocol::EEPROM_SIZE];
        std::copy_n(model.eeprom(), protocol::EEPROM_SIZE, image);
        // The result of fieldByKey is dereferenced at once, so the key has to exist in the
        // parameter map.
        fieldcodec::storeText(*eeprommap::fieldByKey("serial_number"), serial, image);
        model.loadImage(image);
    }
    QJsonObject state() { return stateOf(model); }
    // Topic, one space and compact JSON, to be matched against a whole line of the watcher.
    // QJsonObject keeps its keys sorted, so equal objects give equal text whatever order they were
    // filled in.
    QString stateLine(const QJsonObject& state) const {
        return "kelvane/" + id + "/state " + QJsonDocument(state).toJson(QJsonDocument::Compact);
    }
    QString availabilityLine(const char* availability) const {
        return "kelvane/" + id + "/availability " + availability;
    }
};

// The lines of a configuration that polls these boards, each on /dev/tty-<section>.
QList<PortConfig> linesOf(const QList<const PolledBoard*>& boards) {
    // Boards of the same section share one PortConfig, in the order in which they first appear.
    // For bus1/0x16, bus1/0x18 and bus2/0x16 the result is two lines: bus1 with 0x16 and 0x18,
    // bus2 with 0x16.
    QList<PortConfig> lines;
    for (const PolledBoard* board : boards) {
        const QString& section = board->address.section;
        auto line = std::find_if(lines.begin(), lines.end(),
                                 [&section](const PortConfig& other) { return other.section == section; });
        // The iterator is taken from insert() because growing the list can invalidate the one that
        // find_if returned; the address is then added through it.
        if (line == lines.end())
            line = lines.insert(lines.end(), PortConfig{section, "/dev/tty-" + section, {}, {}});
        line->addresses << board->address.address;
    }
    return lines;
}

// Each entry of the spy is the argument list of one emission, and the text is its first argument.
QStringList logged(const QSignalSpy& spy) {
    QStringList lines;
    for (const QList<QVariant>& line : spy)
        lines << line.at(0).toString();
    return lines;
}

} // namespace

// Each test makes its broker first and its bridge later as locals, so on return, even an early one
// from a failed check, the bridge goes before the broker it is connected to. Only the folder is
// shared, and init() renews it.
class TestBridge : public QObject {
    Q_OBJECT

private slots:
    void init();
    void publishesEveryBoardAndItsAvailability();
    void logsOneLinePerBrokerChange();
    void leavesBoardsItCannotNameAlone();
    void neverGivesOneIdToTwoBoards_data();
    void neverGivesOneIdToTwoBoards();
    void announcesABoardAnewWhenItsPackChanges();
    void publishesEachBoardOfALineWithItsOwnImage();

private:
    bool identify(Bridge& bridge, PolledBoard& board);

    // Handed to the broker process of the current test.
    std::unique_ptr<QTemporaryDir> dir;
};

// Qt Test calls this before every test function and every data row. Replacing the pointer removes
// the previous folder with its contents, so no broker finds files of an earlier one.
void TestBridge::init() {
    dir = std::make_unique<QTemporaryDir>();
}

// True only if the bridge accepts the image and then gives the board the expected id. A refusal
// prints the bridge's own error; a different id returns false without a message, so a caller that
// wants to show it has to ask boardId().
bool TestBridge::identify(Bridge& bridge, PolledBoard& board) {
    QString error;
    const bool named = bridge.identify(board.address, imagebytes::imageOf(board.model), VERSION, &error);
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
    // The third board now carries serial number KV0016 as well. The first is identified before it
    // and holds that id, which leaves bus2-16, made of section and hexadecimal address.
    boards[2].model.loadImage(boards[0].model.eeprom());
    // Held by pointer so that the test can destroy the bridge while the watcher is still
    // listening.
    auto bridge = std::make_unique<Bridge>(brokerAt(broker.port()),
                                           linesOf({&boards[0], &boards[1], &boards[2]}), POLL_S);
    // Attached before the first board is identified, so that the line about the connection is
    // counted too.
    QSignalSpy logs(bridge.get(), &Bridge::logLine);
    for (PolledBoard& board : boards) {
        QVERIFY(identify(*bridge, board));
        const QJsonObject state = board.state();
        bridge->publishState(board.address, state);
        KELVANE_WAIT_FOR_LINE(watcher, board.stateLine(state));
        KELVANE_WAIT_FOR_LINE(watcher, board.availabilityLine("online"));
        const hadiscovery::BoardDescription description =
            hadiscovery::describe(board.id, board.model.eeprom(), VERSION);
        // The closing space marks the end of the topic. filter() matches substrings, and without
        // it a longer topic beginning the same way would count as well.
        const QString deviceConfig = devicediscovery::topic(description, brokerAt(broker.port())) + ' ';
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.seen().filter(deviceConfig).isEmpty(), CONNECT_MS);
    }
    // Three boards are published by now, yet a single line is expected: the connection is logged
    // for the broker, not for each board.
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 1, CONNECT_MS);

    PolledBoard& silent = boards[1];
    // Two failures in a row must give one "stopped answering" line, which the exact list further
    // down verifies.
    bridge->reportFailure(silent.address);
    bridge->reportFailure(silent.address);
    KELVANE_WAIT_FOR_LINE(watcher, silent.availabilityLine("offline"));
    const QJsonObject state = silent.state();
    bridge->publishState(silent.address, state);
    KELVANE_WAIT_FOR_LINE(watcher, silent.stateLine(state));
    // The watcher saw "online" for this board earlier, so waiting for that line would succeed at
    // once. Comparing the last positions demands a new one after the "offline".
    QTRY_VERIFY(watcher.seen().lastIndexOf(silent.availabilityLine("online")) >
                watcher.seen().lastIndexOf(silent.availabilityLine("offline")));
    QCOMPARE(logged(logs),
             QStringList({QStringLiteral("connected to broker 127.0.0.1:%1").arg(broker.port()),
                          "board KV0018 ([bus1] 0x18, /dev/tty-bus1, 115200 baud) stopped answering",
                          "board KV0018 ([bus1] 0x18, /dev/tty-bus1, 115200 baud) answers again"}));

    // Ending the bridge in an orderly way must leave each board offline. lastIndexOf() gives -1
    // while no "offline" has come, which keeps the comparison false, and for KV0018 the earlier
    // "offline" does not count because an "online" followed it.
    bridge.reset();
    for (const PolledBoard& board : boards)
        QTRY_VERIFY(watcher.seen().lastIndexOf(board.availabilityLine("offline")) >
                    watcher.seen().lastIndexOf(board.availabilityLine("online")));
}

// Three boards go through a loss and a return of the broker, and the whole log must hold three
// lines: connected, lost, connected.
void TestBridge::logsOneLinePerBrokerChange() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    PolledBoard boards[] = {{"bus1", 0x16, "KV0016"}, {"bus1", 0x17, "KV0017"}, {"bus2", 0x1E, "KV001E"}};
    Bridge bridge(brokerAt(broker.port()), linesOf({&boards[0], &boards[1], &boards[2]}), POLL_S);
    QSignalSpy logs(&bridge, &Bridge::logLine);
    for (PolledBoard& board : boards)
        QVERIFY(identify(bridge, board));
    // The connection has to stand before the broker is stopped; otherwise there would be nothing
    // to lose and no line about it.
    QTRY_COMPARE_WITH_TIMEOUT(logs.size(), 1, CONNECT_MS);

    broker.stop();
    QTRY_VERIFY2_WITH_TIMEOUT(logs.size() == 2, qPrintable(logged(logs).join(" / ")), CONNECT_MS);
    // Published while no broker is running. The bridge has to keep this state and deliver it once
    // it is connected again.
    const QJsonObject latest = boards[2].state();
    bridge.publishState(boards[2].address, latest);
    QVERIFY2(broker.start(), broker.log().constData());
    // Made only after the restart, so whatever it sees comes from the broker's second run.
    TopicWatcher watcher(broker.port());
    KELVANE_WAIT_FOR_LINE(watcher, boards[2].stateLine(latest));
    for (const PolledBoard& board : boards)
        KELVANE_WAIT_FOR_LINE(watcher, board.availabilityLine("online"));

    // Formed after the restart and also compared with the first line, so the broker has to come
    // back on the same port.
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    const QStringList lines = logged(logs);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines.at(0), "connected to broker " + where);
    // The reason after the colon is left open; only the beginning of the line is compared.
    QVERIFY2(lines.at(1).startsWith("lost the broker " + where + ": "), qPrintable(lines.at(1)));
    QCOMPARE(lines.at(2), "connected to broker " + where);
}

// A board whose image has not come is not published, and an image of the wrong size names none;
// that it does not answer is said once.
void TestBridge::leavesBoardsItCannotNameAlone() {
    // start() is not called here, so no line about a connection can mix with the single line
    // expected at the end.
    BrokerProcess broker(dir->path());
    const PolledBoard polled("bus1", 0x16, QString());
    Bridge bridge(brokerAt(broker.port()), linesOf({&polled}), POLL_S);
    QSignalSpy logs(&bridge, &Bridge::logLine);
    const BoardAddress& board = polled.address;
    // Comes before any image, so there is no id to publish under. It must neither give the board
    // one nor log anything.
    bridge.publishState(board, QJsonObject{{"soc", 65}});
    bridge.reportFailure(board);
    bridge.reportFailure(board);
    QString error;
    // One byte short of the 512 an image has. The message names section, address, port and baud
    // rate; 115200 is the default, since linesOf() leaves the serial settings empty.
    QVERIFY(!bridge.identify(board, QByteArray(511, 'K'), VERSION, &error));
    QCOMPARE(error,
             "board at [bus1] 0x16 (/dev/tty-bus1, 115200 baud): a parameter image of 512 bytes, not 511");
    // The image is a good one and 0x16 is a known address, but no line is called bus2: a board is
    // looked up by section and address together.
    QVERIFY(!bridge.identify({"bus2", 0x16}, imagebytes::imageOf(polled.model), VERSION, &error));
    QCOMPARE(error, "[bus2] 0x16 is no board of the bridge");
    QCOMPARE(bridge.boardId(board), QString());
    QCOMPARE(logged(logs), QStringList{"board at [bus1] 0x16 (/dev/tty-bus1, 115200 baud) does not answer"});
}

// The rows differ only in which board is identified first; the expected ids are the same in both,
// so the outcome may not depend on the order of reading.
void TestBridge::neverGivesOneIdToTwoBoards_data() {
    QTest::addColumn<bool>("serialFirst");
    QTest::newRow("the serial number read first") << true;
    QTest::newRow("the board without one read first") << false;
}

// A board's serial number is the fallback id of another board of the bridge, which has no serial
// number to go by: each board keeps an id and a connection of its own.
void TestBridge::neverGivesOneIdToTwoBoards() {
    QFETCH(bool, serialFirst);
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    // Expected to become a-16 although its serial number is b-16. When it is read first, b-16 is
    // not yet taken by anyone, so the bridge has to reserve the fallback ids of its configured
    // boards from the start.
    PolledBoard withSerial("a", 0x16, "a-16");
    PolledBoard withoutSerial("b", 0x16, "b-16");
    withSerial.setSerialNumber("b-16");
    withoutSerial.setSerialNumber(QString());
    Bridge bridge(brokerAt(broker.port()), linesOf({&withSerial, &withoutSerial}), POLL_S);
    PolledBoard* order[] = {&withSerial, &withoutSerial};
    if (!serialFirst)
        std::swap(order[0], order[1]);
    for (PolledBoard* board : order)
        QVERIFY2(identify(bridge, *board), qPrintable(bridge.boardId(board->address)));
    for (PolledBoard* board : order) {
        const QJsonObject state = board->state();
        bridge.publishState(board->address, state);
        KELVANE_WAIT_FOR_LINE(watcher, board->stateLine(state));
    }
    // A broker closes the older connection when a second client arrives with the same client id,
    // and logs it with these words. Their absence shows that the two boards connected under
    // different ids.
    QVERIFY2(!broker.log().contains("already connected"), broker.log().constData());
}

// The board's series count changes while the bridge polls it (a parameter written from elsewhere):
// its parameters are read again and its discovery, one config per entity, names its cells as they
// are now; the entities of the cells it no longer has are cleared.
void TestBridge::announcesABoardAnewWhenItsPackChanges() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    PtyBoard pty;
    QVERIFY(pty.open());
    const PortConfig line{"bus1", pty.portName(), {}, {protocol::DEFAULT_ADDRESS}};
    BrokerConfig entities = brokerAt(broker.port());
    // One config per entity gives each cell a topic of its own, so the clearing of a single cell
    // can be observed.
    entities.discovery = DiscoveryMode::Entity;
    Bridge bridge(entities, {line}, POLL_S);
    QString error;
    QVERIFY2(bridge.start(&error), qPrintable(error));
    // Declared after the bridge it reports to, and therefore destroyed before it.
    BusPoller poller(line, bridge, POLL_S);
    poller.start();
    const BoardAddress board{line.section, protocol::DEFAULT_ADDRESS};
    // Asks for the id at every call. Until the board is identified the id is empty and the topic
    // would be wrong, so the wait for boardId() has to come first.
    const auto cellTopic = [&](int cell) {
        return QStringLiteral("homeassistant/sensor/kelvane_%1/cell_%2/config")
            .arg(bridge.boardId(board))
            .arg(cell);
    };
    QTRY_VERIFY_WITH_TIMEOUT(!bridge.boardId(board).isEmpty(), CONNECT_MS);
    QTRY_VERIFY_WITH_TIMEOUT(!watcher.seen().filter(cellTopic(16) + ' ').isEmpty(), CONNECT_MS);

    uint8_t image[protocol::EEPROM_SIZE];
    std::copy_n(pty.model().eeprom(), protocol::EEPROM_SIZE, image);
    // 8 and 0 cells in series make 8 in all, where at least 16 were announced before. Nobody tells
    // the bridge; the poller has to notice the change by itself.
    fieldcodec::storeNumber(*eeprommap::fieldByKey("main_series"), 8, image);
    fieldcodec::storeNumber(*eeprommap::fieldByKey("secondary_series"), 0, image);
    pty.model().loadImage(image);

    // An emptied topic appears as "(null)" in the watcher's lines. Cell 9 is then checked without
    // a further wait, so its clearing has to arrive before that of cell 16. Going from 16 to 8
    // cells clears 9 and leaves 8 alone.
    KELVANE_WAIT_FOR_LINE(watcher, cellTopic(16) + " (null)");
    QVERIFY(watcher.seen().filter(cellTopic(9) + " (null)").size() == 1);
    QVERIFY(watcher.seen().filter(cellTopic(8) + " (null)").isEmpty());
    // A new subscriber gets what the broker still holds, not what passed earlier: cell 8 must be
    // there and cell 9 gone.
    TopicWatcher later(broker.port());
    QTRY_VERIFY_WITH_TIMEOUT(!later.seen().filter(cellTopic(8) + ' ').isEmpty(), CONNECT_MS);
    QVERIFY(later.seen().filter(cellTopic(9)).isEmpty());
}

// Two boards of different packs on one serial line, read by one poller: each is announced with its
// own cells and published with its own values, round after round.
void TestBridge::publishesEachBoardOfALineWithItsOwnImage() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    const QList<uint8_t> addresses{0x16, 0x18};
    // Matched with the addresses by position.
    const QStringList ids{"KV0016", "KV0018"};
    PtyBoard pty;
    pty.serveAddresses(addresses);
    QVERIFY(pty.open());
    const PortConfig line{"bus1", pty.portName(), {}, addresses};
    Bridge bridge(brokerAt(broker.port()), {line}, POLL_S);
    QString error;
    QVERIFY2(bridge.start(&error), qPrintable(error));
    BusPoller poller(line, bridge, POLL_S);
    // Attached before the poller starts, so the first round is counted.
    QSignalSpy rounds(&poller, &BusPoller::roundFinished);
    poller.start();
    QTRY_VERIFY_WITH_TIMEOUT(rounds.size() >= 2, CONNECT_MS);

    // Gathers the different cell counts, for the check after the loop.
    QSet<int> cellCounts;
    for (int board = 0; board < addresses.size(); ++board) {
        const QString id = bridge.boardId({line.section, addresses[board]});
        QCOMPARE(id, ids[board]);
        const int cells =
            cellsummary::shownCellCount(cellsummary::seriesCellCount(pty.model(board).eeprom()));
        cellCounts << cells;
        const QString stateTopic = "kelvane/" + id + "/state ";
        // A finished round does not mean that its messages have reached the watcher, hence a wait
        // of its own for two states of this board.
        QTRY_VERIFY_WITH_TIMEOUT(watcher.seen().filter(stateTopic).size() >= 2, CONNECT_MS);
        // Every state received is checked, not just the last, so a single round with the other
        // board's values is enough to fail.
        for (const QString& published : watcher.seen().filter(stateTopic)) {
            const QJsonObject state =
                QJsonDocument::fromJson(published.mid(stateTopic.size()).toUtf8()).object();
            QCOMPARE(state["cells"].toArray().size(), cells);
            QCOMPARE(state["version"].toString(), VERSION);
        }
        const QString deviceTopic =
            devicediscovery::topic(hadiscovery::describe(id, pty.model(board).eeprom(), VERSION),
                                   brokerAt(broker.port())) +
            ' ';
        QTRY_VERIFY_WITH_TIMEOUT(!watcher.seen().filter(deviceTopic).isEmpty(), CONNECT_MS);
        const QString config = watcher.seen().filter(deviceTopic).last().mid(deviceTopic.size());
        const QJsonObject components = QJsonDocument::fromJson(config.toUtf8()).object()["cmps"].toObject();
        // The highest cell must be there and the next one not: a board of 16 cells has cell_16 but
        // no cell_17.
        QVERIFY(components.contains(QStringLiteral("cell_%1").arg(cells)));
        QVERIFY(!components.contains(QStringLiteral("cell_%1").arg(cells + 1)));
    }
    // As many different counts as boards. If both packs had the same size, a mix-up of their
    // images would pass the checks above unnoticed.
    QCOMPARE(cellCounts.size(), addresses.size());
}

QTEST_GUILESS_MAIN(TestBridge)
#include "tst_bridge.moc"
