#include "board_state.h"
#include "bridge/bridge.h"
#include "bridge/bus_poller.h"
#include "bridge/ha_discovery.h"
#include "home_assistant_view.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "sim/pty_board.h"
#include "support/broker_process.h"
#include "support/image_bytes.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int WAIT_MS = 30000;
constexpr int POLL_S = settingsstore::MIN_POLL_SECONDS;
const QString VERSION = QStringLiteral("KLV-BMS-2.3.1");
const QString MARKER = QStringLiteral("kelvane-test/marker");

BrokerConfig brokerAt(int port, DiscoveryMode mode = DiscoveryMode::Device) {
    BrokerConfig broker;
    broker.port = port;
    broker.discovery = mode;
    return broker;
}

void publish(int port, const QString& topic, const QByteArray& payload, bool retained) {
    QStringList arguments{"-h", "127.0.0.1", "-p", QString::number(port), "-t", topic, "-m", payload};
    if (retained)
        arguments << "-r";
    QProcess::execute(QStringLiteral("mosquitto_pub"), arguments);
}

// Every retained message the broker holds, as a client that subscribes now gets them, by topic. A
// message published after the client has subscribed comes after all of them.
QMap<QString, QByteArray> retainedMessages(int port) {
    TopicWatcher watcher(port);
    const QString end = MARKER + QStringLiteral(" end");
    const bool ended = QTest::qWaitFor(
        [&] {
            publish(port, MARKER, "end", false);
            return QTest::qWaitFor([&] { return watcher.saw(end); }, 200);
        },
        WAIT_MS);
    QMap<QString, QByteArray> retained;
    for (const QString& line : watcher.seen().mid(0, ended ? watcher.seen().indexOf(end) : 0))
        retained.insert(line.section(' ', 0, 0), line.section(' ', 1).toUtf8());
    return retained;
}

// The discovery topics among them: the device configs and the entity configs.
QStringList discoveryTopics(const QMap<QString, QByteArray>& retained, const QString& kind) {
    const QRegularExpression device("^homeassistant/device/[^/]+/config$");
    const QRegularExpression entity("^homeassistant/(sensor|binary_sensor)/[^/]+/[^/]+/config$");
    QStringList topics;
    for (const QString& topic : retained.keys()) {
        if ((kind == "device" ? device : entity).match(topic).hasMatch())
            topics << topic;
    }
    return topics;
}

QList<DiscoveryConfig> deviceConfigsOf(const QMap<QString, QByteArray>& retained) {
    QList<DiscoveryConfig> configs;
    for (const QString& topic : discoveryTopics(retained, "device"))
        configs.append({topic, retained.value(topic)});
    return configs;
}

// One component of a device config with the options it shares with the others, as Home Assistant
// takes it.
QJsonObject componentOf(const QJsonObject& deviceConfig, const QString& id) {
    QJsonObject component = deviceConfig.value("cmps")[id].toObject();
    for (auto option = deviceConfig.begin(); option != deviceConfig.end(); ++option) {
        if (option.key() != "cmps" && !component.contains(option.key()))
            component.insert(option.key(), option.value());
    }
    return component;
}

// mosquitto_sub on every topic; each line "topic payload" with the moment it came.
class TimedWatcher {
public:
    explicit TimedWatcher(int port) {
        clock.start();
        QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
            while (process.canReadLine())
                lines.append({clock.elapsed(), QString::fromUtf8(process.readLine()).chopped(1)});
        });
        process.start(QStringLiteral("mosquitto_sub"),
                      {"-v", "-t", "#", "-h", "127.0.0.1", "-p", QString::number(port)});
    }
    ~TimedWatcher() {
        process.kill();
        process.waitForFinished();
    }
    TimedWatcher(const TimedWatcher&) = delete;
    TimedWatcher& operator=(const TimedWatcher&) = delete;

    qint64 now() const { return clock.elapsed(); }
    // When each message on the topic came, oldest first, with its payload.
    QList<QPair<qint64, QString>> on(const QString& topic) const {
        QList<QPair<qint64, QString>> found;
        for (const auto& line : lines) {
            if (line.second.section(' ', 0, 0) == topic)
                found.append({line.first, line.second.section(' ', 1)});
        }
        return found;
    }

private:
    QElapsedTimer clock;
    QProcess process;
    QList<QPair<qint64, QString>> lines;
};

// Home Assistant's view of an entity that takes its options from the config: unavailable while
// its availability topic says payload_not_available, and once expire_after seconds have passed
// since the last state. Whether it is unavailable at the moment, in ms of the watcher's clock.
bool isUnavailable(const TimedWatcher& watcher, const QJsonObject& config, qint64 atMs) {
    const auto availability = watcher.on(config.value("availability_topic").toString());
    if (!availability.isEmpty() &&
        availability.last().second == config.value("payload_not_available").toString())
        return true;
    const auto states = watcher.on(config.value("state_topic").toString());
    return states.isEmpty() || atMs - states.last().first > config.value("expire_after").toInt() * 1000;
}

// A simulated board on a pseudo-terminal, polled by a bridge of its own line.
struct PolledLine {
    PtyBoard pty;
    PortConfig line;
    std::unique_ptr<Bridge> bridge;
    std::unique_ptr<BusPoller> poller;

    bool start(const BrokerConfig& broker, int pollSeconds) {
        if (!pty.isOpen() && !pty.open())
            return false;
        line = {"bus1", pty.portName(), {}, {protocol::DEFAULT_ADDRESS}};
        bridge = std::make_unique<Bridge>(broker, QList<PortConfig>{line}, pollSeconds);
        QString error;
        if (!bridge->start(&error))
            return false;
        poller = std::make_unique<BusPoller>(line, *bridge, pollSeconds);
        poller->start();
        return true;
    }
    QString id() const { return bridge->boardId({line.section, protocol::DEFAULT_ADDRESS}); }
    void stop() {
        poller.reset();
        bridge.reset();
    }
};

} // namespace

class TestHomeAssistant : public QObject {
    Q_OBJECT

private slots:
    void init();
    void deviceDiscoveryRendersAgainstTheBoardsState();
    void switchingModesClearsTheOtherKind_data();
    void switchingModesClearsTheOtherKind();
    void homeAssistantsStatusBringsEveryRetainedTopicBack();
    void boardThatIsNotReadGoesUnavailable_data();
    void boardThatIsNotReadGoesUnavailable();

private:
    std::unique_ptr<QTemporaryDir> dir;
};

void TestHomeAssistant::init() {
    dir = std::make_unique<QTemporaryDir>();
}

// A board whose cell overvoltage protection has tripped (its threshold below its cells), read by
// the bridge: every entity of its device config renders, against the state the broker keeps, a value
// Home Assistant takes; a resistance may be unknown before its first estimate.
void TestHomeAssistant::deviceDiscoveryRendersAgainstTheBoardsState() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    PolledLine polled;
    QVERIFY(polled.pty.open());
    uint8_t image[protocol::EEPROM_SIZE];
    std::copy_n(polled.pty.model().eeprom(), protocol::EEPROM_SIZE, image);
    fieldcodec::storeNumber(*eeprommap::fieldByKey("cell_overvoltage_mv"), 3000, image);
    polled.pty.model().loadImage(image);
    QVERIFY(polled.start(brokerAt(broker.port()), POLL_S));
    QTRY_VERIFY_WITH_TIMEOUT(!polled.id().isEmpty(), WAIT_MS);
    const QString stateTopic = "kelvane/" + polled.id() + "/state";
    QMap<QString, QByteArray> retained;
    QTRY_VERIFY_WITH_TIMEOUT((retained = retainedMessages(broker.port())).contains(stateTopic) &&
                                 discoveryTopics(retained, "device").size() == 1,
                             WAIT_MS);

    QString error;
    const QList<RenderedEntity> entities =
        renderEntities(deviceConfigsOf(retained), retained.value(stateTopic), &error);
    QVERIFY2(!entities.isEmpty(), qPrintable(error));
    const QByteArray deviceConfig = deviceConfigsOf(retained).first().payload;
    QCOMPARE(entities.size(), QJsonDocument::fromJson(deviceConfig).object().value("cmps").toObject().size());
    QMap<QString, QString> rendered;
    for (const RenderedEntity& entity : entities) {
        QVERIFY2(homeAssistantRefusals(entity, entity.id.endsWith("_resistance")).isEmpty(),
                 qPrintable(entity.id + ": " + homeAssistantRefusals(entity).join(", ")));
        rendered.insert(entity.id, entity.rendered);
    }
    const QJsonObject state = QJsonDocument::fromJson(retained.value(stateTopic)).object();
    int highest = 0;
    for (const QJsonValue& cell : state.value("cells").toArray()) {
        if (cell["mV"].toInt() == state.value("highestMv").toInt() && highest == 0)
            highest = cell["cell"].toInt();
    }
    QCOMPARE(rendered.value("protection"), "ON");
    QCOMPARE(rendered.value("protection_status"), QStringLiteral("cell overvoltage (cell %1)").arg(highest));
    QCOMPARE(rendered.value("software_version"), VERSION);
}

void TestHomeAssistant::switchingModesClearsTheOtherKind_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("after");
    QTest::newRow("a config per entity, then one per board")
        << int(DiscoveryMode::Entity) << int(DiscoveryMode::Device);
    QTest::newRow("one config per board, then one per entity")
        << int(DiscoveryMode::Device) << int(DiscoveryMode::Entity);
}

// The bridge restarted with the other discovery mode leaves only the configs of its mode.
void TestHomeAssistant::switchingModesClearsTheOtherKind() {
    QFETCH(int, before);
    QFETCH(int, after);
    const QString kindBefore = before == int(DiscoveryMode::Device) ? "device" : "entity";
    const QString kindAfter = after == int(DiscoveryMode::Device) ? "device" : "entity";
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    PolledLine polled;
    QVERIFY(polled.start(brokerAt(broker.port(), DiscoveryMode(before)), POLL_S));
    QTRY_VERIFY_WITH_TIMEOUT(!discoveryTopics(retainedMessages(broker.port()), kindBefore).isEmpty(),
                             WAIT_MS);
    polled.stop();

    QVERIFY(polled.start(brokerAt(broker.port(), DiscoveryMode(after)), POLL_S));
    QMap<QString, QByteArray> retained;
    QTRY_VERIFY_WITH_TIMEOUT(
        !discoveryTopics(retained = retainedMessages(broker.port()), kindAfter).isEmpty(), WAIT_MS);
    QCOMPARE(discoveryTopics(retained, kindBefore), QStringList());
}

// Home Assistant says "online" on its status topic when it starts: every board's discovery,
// availability and latest state come again, though the broker lost them (restarted without
// persistence, then emptied of what the bridge's connections gave it again).
void TestHomeAssistant::homeAssistantsStatusBringsEveryRetainedTopicBack() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    BoardModel models[2];
    const QList<uint8_t> addresses = {0x16, 0x17};
    Bridge bridge(brokerAt(broker.port()), {PortConfig{"bus1", "/dev/tty-bus1", {}, addresses}}, POLL_S);
    QString error;
    QVERIFY2(bridge.start(&error), qPrintable(error));
    for (int board = 0; board < 2; ++board) {
        makeBusBoard(models[board], addresses[board]);
        QVERIFY2(bridge.identify({"bus1", addresses[board]}, imagebytes::imageOf(models[board]), VERSION, &error),
                 qPrintable(error));
        bridge.publishState({"bus1", addresses[board]}, stateOf(models[board]));
    }
    QMap<QString, QByteArray> announced;
    QTRY_COMPARE_WITH_TIMEOUT((announced = retainedMessages(broker.port())).size(), 6, WAIT_MS);

    broker.stop();
    QVERIFY2(broker.start(), broker.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(retainedMessages(broker.port()), announced, WAIT_MS);
    for (const QString& topic : announced.keys())
        publish(broker.port(), topic, QByteArray(), true);
    QTRY_COMPARE_WITH_TIMEOUT(retainedMessages(broker.port()).size(), 0, WAIT_MS);

    publish(broker.port(), "homeassistant/status", "online", false);
    QTRY_COMPARE_WITH_TIMEOUT(retainedMessages(broker.port()), announced, WAIT_MS);
}

void TestHomeAssistant::boardThatIsNotReadGoesUnavailable_data() {
    QTest::addColumn<bool>("pollerStops");
    QTest::newRow("the board falls silent") << false;
    QTest::newRow("the bridge stops reading, its connection up") << true;
}

// Polled every second, a board whose states stop coming is unavailable in its config's terms no
// later than its expiry after its last state: by its availability when it falls silent, by the
// expiry alone when the bridge stops reading it. Before, its states come well within the expiry.
void TestHomeAssistant::boardThatIsNotReadGoesUnavailable() {
    QFETCH(bool, pollerStops);
    constexpr int pollSeconds = 1;
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TimedWatcher watcher(broker.port());
    PolledLine polled;
    QVERIFY(polled.start(brokerAt(broker.port()), pollSeconds));
    QList<DiscoveryConfig> configs;
    QTRY_VERIFY_WITH_TIMEOUT((configs = deviceConfigsOf(retainedMessages(broker.port()))).size() == 1,
                             WAIT_MS);
    const QJsonObject config =
        componentOf(QJsonDocument::fromJson(configs.first().payload).object(), "cell_1");
    const int expiryMs = config.value("expire_after").toInt() * 1000;
    QCOMPARE(expiryMs, hadiscovery::expirySeconds(pollSeconds, 1) * 1000);
    const QString stateTopic = config.value("state_topic").toString();
    QTRY_VERIFY_WITH_TIMEOUT(watcher.on(stateTopic).size() >= 4, WAIT_MS);
    QVERIFY(!isUnavailable(watcher, config, watcher.now()));
    const auto states = watcher.on(stateTopic);
    for (int i = 1; i < states.size(); ++i)
        QVERIFY2(states[i].first - states[i - 1].first < expiryMs / 2,
                 qPrintable(QString::number(states[i].first)));

    if (pollerStops) {
        polled.poller.reset();
    } else {
        FaultRule silent;
        silent.fault = Fault::Silent;
        polled.pty.addFault(silent);
    }
    QTRY_VERIFY_WITH_TIMEOUT(isUnavailable(watcher, config, watcher.now()), WAIT_MS);
    const qint64 lastStateMs = watcher.on(stateTopic).last().first;
    QVERIFY2(watcher.now() - lastStateMs <= expiryMs + 1000,
             qPrintable(QString::number(watcher.now() - lastStateMs)));
    const auto availability = watcher.on(config.value("availability_topic").toString());
    QCOMPARE(availability.last().second, pollerStops ? "online" : "offline");
}

QTEST_GUILESS_MAIN(TestHomeAssistant)
#include "tst_home_assistant.moc"
