/*
 * Checks the discovery messages that tell Home Assistant which entities a board has, from their
 * topics and JSON to the values their templates give. For most tests makeBoard() builds a model,
 * its description and a state payload, and hadiscovery::announce() turns the description and a
 * BrokerConfig into messages. Some tests parse these directly; others pass them through
 * configsOf() to renderEntities() together with the state. The expected number of entities comes
 * from componentCount(), for one config per board and for one per entity alike. The tests share
 * constants and helpers but no board, so they can run in any order.
 */
#include "board_state.h"
#include "bridge/device_discovery.h"
#include "bridge/ha_discovery.h"
#include "health/health_json.h"
#include "home_assistant_view.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Pack sensors and the board's fixed values, eight temperatures, the energy counters, the problem
// sensor and its text, and the protection bits that stand for something (six of charging, seven of
// discharging).
constexpr int PACK_SENSORS = 13;
constexpr int TEMPERATURES = 8;
constexpr int ENERGY_COUNTERS = 2;
constexpr int PROBLEM_SENSORS = 2;
constexpr int PROTECTION_BITS = 13;
// makeBoard() puts it into the description and the tests look for it as expire_after, which shows
// that the value is carried through to each entity.
constexpr int EXPIRY_S = 42;
const QString VERSION = QStringLiteral("KLV-BMS-2.3.1");

// Each cell counts twice, for its voltage and its resistance; the rest is 38 whatever the board.
// So 4 cells give 46, 16 give 70 and 32 give 102.
int componentCount(int cells) {
    return PACK_SENSORS + 2 * cells + TEMPERATURES + ENERGY_COUNTERS + PROBLEM_SENSORS + PROTECTION_BITS;
}

// The health the bridge adds to a board's state, with a resistance for every cell.
QJsonObject healthOf(int cells) {
    packhealth::HealthReport report;
    // Cells are numbered from 1, and each gets its own resistance so that a mix-up would show:
    // cell 1 has 0.81, cell 2 has 0.82, cell 32 has 1.12.
    for (int cell = 1; cell <= cells; ++cell)
        report.cells.push_back({cell, packhealth::ResistanceEstimate{0.8 + cell / 100.0, 0.05, 25.0, 5}, {}});
    // In watt-hours, while the entity is filed in kWh: the rendering test expects the text 1.234
    // from this value.
    report.energy.chargedWh = 1234.5;
    report.energy.dischargedWh = 987.6;
    return packhealth::reportJson(report);
}

// A payload that is not a JSON object gives a warning and an empty object, so the caller's
// comparisons fail on missing values and the log shows the payload.
QJsonObject parsed(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object: %s", payload.constData());
    return document.object();
}

QList<DiscoveryConfig> configsOf(const QList<hadiscovery::Message>& messages) {
    QList<DiscoveryConfig> configs;
    for (const hadiscovery::Message& message : messages)
        configs.append({message.topic, message.payload});
    return configs;
}

// "id platform device class|unit|state class|category": how Home Assistant files the entity.
QString filing(const RenderedEntity& entity) {
    // A key the config lacks gives an empty string, which leaves its place between the bars empty.
    // That is how series_count, with a category alone, becomes "series_count sensor
    // |||diagnostic".
    const auto option = [&entity](const char* key) {
        return entity.config.value(QLatin1String(key)).toString();
    };
    // The six strings go in with one call, so a percent sign in one of them, such as the unit of
    // soc, is not read as a marker.
    return QStringLiteral("%1 %2 %3|%4|%5|%6")
        .arg(entity.id, entity.platform, option("device_class"), option("unit_of_measurement"),
             option("state_class"), option("entity_category"));
}

// One board in three forms, each built with the help of the one before: the description from the
// model's EEPROM, the state from the model and the description's cell count.
struct Board {
    BoardModel model;
    hadiscovery::BoardDescription description;
    QByteArray state;
};

// The address decides which board is made: the tests expect 16 cells at 0x16, 32 at 0x18 and 4 at
// 0x1A.
void makeBoard(Board& board, int address) {
    makeBusBoard(board.model, static_cast<uint8_t>(address));
    // The address in hexadecimal, raised to capitals: 0x1A gives 1a and so KV001A, the id that
    // clearsTheOtherModesTopics() spells out in a topic.
    const QString id = QStringLiteral("KV00%1").arg(address, 2, 16).toUpper();
    board.description = hadiscovery::describe(id, board.model.eeprom(), VERSION);
    // Set after describe(), whose result would otherwise replace it, and before any announce(),
    // which works from the description.
    board.description.expireAfterS = EXPIRY_S;
    const QJsonObject state = bridgeStateOf(board.model, healthOf(board.description.cellCount));
    board.state = QJsonDocument(state).toJson(QJsonDocument::Compact);
}

} // namespace

class TestHaDiscovery : public QObject {
    Q_OBJECT

private slots:
    void announcesEachBoardInOneConfig_data();
    void announcesEachBoardInOneConfig();
    void everyEntityRendersAValueHomeAssistantTakes_data();
    void everyEntityRendersAValueHomeAssistantTakes();
    void filesEachEntityInItsClass();
    void keepsOneConfigPerEntityWhenAsked();
    void clearsTheOtherModesTopics();
    void keepsBoardsApart_data();
    void keepsBoardsApart();
    void expiresAfterThreePollsAndTheLinesTimeouts_data();
    void expiresAfterThreePollsAndTheLinesTimeouts();
};

void TestHaDiscovery::announcesEachBoardInOneConfig_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QString>("topicPrefix");
    QTest::addColumn<QString>("discoveryPrefix");
    QTest::newRow("16 cells") << 0x16 << 16 << "kelvane"
                              << "homeassistant";
    // A prefix with a slash must go into the topics unchanged, as in
    // ha/discovery/device/kelvane_KV0018/config and site/cabinet/KV0018/state.
    QTest::newRow("32 cells, prefixes of two levels") << 0x18 << 32 << "site/cabinet"
                                                      << "ha/discovery";
    QTest::newRow("4 cells") << 0x1A << 4 << "kelvane"
                             << "homeassistant";
}

// One retained config per board with the device, the origin and every component keyed by its id,
// and the topics the components share beside them.
void TestHaDiscovery::announcesEachBoardInOneConfig() {
    QFETCH(int, address);
    QFETCH(int, cells);
    QFETCH(QString, topicPrefix);
    QFETCH(QString, discoveryPrefix);
    Board board;
    makeBoard(board, address);
    const QString& id = board.description.id;
    QCOMPARE(board.description.cellCount, cells);
    // The discovery mode is left at its default, which is the one config per board that the checks
    // below expect.
    BrokerConfig broker;
    broker.topicPrefix = topicPrefix;
    broker.discoveryPrefix = discoveryPrefix;

    const QList<hadiscovery::Message> messages = hadiscovery::announce(board.description, broker).messages;
    // Checked before first(), which must not be called on an empty list.
    QCOMPARE(messages.size(), 1);
    QCOMPARE(messages.first().topic, discoveryPrefix + "/device/kelvane_" + id + "/config");
    const QJsonObject config = parsed(messages.first().payload);
    // keys() comes sorted, so the expected names stand in alphabetical order. The lists must be
    // equal, so an extra key at this level fails too.
    QCOMPARE(QStringList(config.keys()),
             QStringList({"availability_topic", "cmps", "dev", "o", "payload_available",
                          "payload_not_available", "state_topic"}));
    QCOMPARE(config.value("state_topic").toString(), topicPrefix + "/" + id + "/state");
    QCOMPARE(config.value("availability_topic").toString(), topicPrefix + "/" + id + "/availability");
    QCOMPARE(config.value("o").toObject(), (QJsonObject{{"name", "kelvane"},
                                                        {"sw", QStringLiteral(KELVANE_VERSION)},
                                                        {"url", QStringLiteral(KELVANE_HOMEPAGE)}}));
    const QJsonObject device = config.value("dev").toObject();
    QCOMPARE(device.value("identifiers").toArray(), QJsonArray{"kelvane_" + id});
    QCOMPARE(device.value("serial_number").toString(), id);
    QCOMPARE(device.value("sw_version").toString(), VERSION);
    QCOMPARE(device.value("model").toString(), QString::number(cells) + "S battery management board");

    const QJsonObject components = config.value("cmps").toObject();
    QCOMPARE(components.size(), componentCount(cells));
    for (auto component = components.begin(); component != components.end(); ++component) {
        const QJsonObject options = component.value().toObject();
        // The key p is Home Assistant's short form of platform.
        QVERIFY2(QStringList({"sensor", "binary_sensor"}).contains(options.value("p").toString()),
                 qPrintable(component.key()));
        QCOMPARE(options.value("unique_id").toString(), "kelvane_" + id + "_" + component.key());
        QCOMPARE(options.value("expire_after").toInt(), EXPIRY_S);
        // The state topic stands once beside the components, so none repeats it. object_id belongs
        // to the configs of single entities, where keepsOneConfigPerEntityWhenAsked() expects it.
        QVERIFY2(!options.contains("object_id") && !options.contains("state_topic"),
                 qPrintable(component.key()));
    }
    // The right count could still hide wrong names, so the edges are checked as well: with 4
    // cells, cell_4 is there and cell_5 is not.
    QVERIFY(components.contains(QStringLiteral("cell_%1").arg(cells)));
    QVERIFY(!components.contains(QStringLiteral("cell_%1").arg(cells + 1)));
    QVERIFY(!components.contains(QStringLiteral("cell_%1_resistance").arg(cells + 1)));
    QVERIFY(!components.contains("temperature_9"));
}

void TestHaDiscovery::everyEntityRendersAValueHomeAssistantTakes_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("mode");
    // The mode travels as an int, a type QtTest can store in a column without any declaration, and
    // is cast back in the test.
    QTest::newRow("16 cells, one config") << 0x16 << int(DiscoveryMode::Device);
    QTest::newRow("32 cells, one config") << 0x18 << int(DiscoveryMode::Device);
    QTest::newRow("16 cells, a config per entity") << 0x16 << int(DiscoveryMode::Entity);
}

// Each template rendered with Jinja2 against the state the bridge publishes, as Home Assistant
// renders it: a number where its class or unit wants one, ON or OFF for a binary sensor.
void TestHaDiscovery::everyEntityRendersAValueHomeAssistantTakes() {
    QFETCH(int, address);
    QFETCH(int, mode);
    Board board;
    makeBoard(board, address);
    BrokerConfig broker;
    broker.discovery = DiscoveryMode(mode);
    QString error;
    const QList<RenderedEntity> entities = renderEntities(
        configsOf(hadiscovery::announce(board.description, broker).messages), board.state, &error);
    // An empty list stands for a failure to render, with the reason in error, so this comes before
    // the count.
    QVERIFY2(!entities.isEmpty(), qPrintable(error));
    QCOMPARE(entities.size(), componentCount(board.description.cellCount));
    QMap<QString, QString> rendered;
    for (const RenderedEntity& entity : entities) {
        const QStringList refused = homeAssistantRefusals(entity);
        QVERIFY2(refused.isEmpty(), qPrintable(entity.id + ": " + refused.join(", ")));
        // Holds in both modes. In a device config the components carry no state topic of their
        // own, so the entity must have been given the shared one.
        QCOMPARE(entity.config.value("state_topic").toString(), "kelvane/" + board.description.id + "/state");
        rendered.insert(entity.id, entity.rendered);
    }
    const QJsonObject state = parsed(board.state);
    QCOMPARE(rendered.value("soc"), QString::number(state.value("soc").toInt()));
    // Cell 1 is the first element of the array, at index 0. The state holds millivolts and the
    // entity shows volts, so 3300 would have to render as 3.3.
    QCOMPARE(rendered.value("cell_1").toDouble(),
             state.value("cells").toArray().at(0)["mV"].toInt() / 1000.0);
    QCOMPARE(rendered.value("series_count"), QString::number(board.description.cellCount));
    QCOMPARE(rendered.value("software_version"), VERSION);
    QCOMPARE(rendered.value("energy_charged"), "1.234");
    // From healthOf(): 0.8 + 2 / 100.
    QCOMPARE(rendered.value("cell_2_resistance").toDouble(), 0.82);
    QCOMPARE(rendered.value("protection_status"), state.value("protection")["text"].toString());
    QCOMPARE(rendered.value("protection"), state.value("protection")["tripped"].toBool() ? "ON" : "OFF");
}

// Units Home Assistant takes for each device class; counters that only grow; the board's fixed
// values and its cells' resistances among the diagnostics.
void TestHaDiscovery::filesEachEntityInItsClass() {
    Board board;
    makeBoard(board, 0x16);
    QString error;
    const QList<RenderedEntity> entities = renderEntities(
        configsOf(hadiscovery::announce(board.description, BrokerConfig()).messages), board.state, &error);
    QVERIFY2(!entities.isEmpty(), qPrintable(error));
    // Keyed by id, so the expected entries below can be a selection in any order.
    QMap<QString, QString> filed;
    for (const RenderedEntity& entity : entities)
        filed.insert(entity.id, filing(entity));
    const QStringList expected = {
        "pack_voltage sensor voltage|V|measurement|",
        "current sensor current|A|measurement|",
        "power sensor power|W|measurement|",
        "soc sensor battery|%|measurement|",
        "remaining_capacity sensor |mAh|measurement|",
        "cycle_count sensor ||total_increasing|",
        "highest_cell sensor voltage|V|measurement|",
        "cell_difference sensor voltage|mV|measurement|",
        "design_capacity sensor |mAh||diagnostic",
        "design_voltage sensor voltage|V||diagnostic",
        "series_count sensor |||diagnostic",
        "software_version sensor |||diagnostic",
        "cell_16 sensor voltage|V|measurement|",
        QStringLiteral("temperature_8 sensor temperature|°C|measurement|"),
        QStringLiteral("cell_16_resistance sensor |mΩ|measurement|diagnostic"),
        "energy_charged sensor energy|kWh|total_increasing|",
        "energy_discharged sensor energy|kWh|total_increasing|",
        "protection binary_sensor problem|||",
        "protection_status sensor |||",
        "dischargeprotection_bit_5 binary_sensor problem|||",
    };
    // The id is the text before the first space. An id that was not announced gives an empty
    // string, which differs from each expected entry and fails.
    for (const QString& entity : expected)
        QCOMPARE(filed.value(entity.section(' ', 0, 0)), entity);
}

// For Home Assistant before 2024.11: the topics of today, each config whole with its device.
void TestHaDiscovery::keepsOneConfigPerEntityWhenAsked() {
    Board board;
    makeBoard(board, 0x16);
    const QString& id = board.description.id;
    BrokerConfig broker;
    broker.discovery = DiscoveryMode::Entity;
    const QList<hadiscovery::Message> messages = hadiscovery::announce(board.description, broker).messages;
    // 70 messages for 16 cells, one for each component the device config would hold.
    QCOMPARE(messages.size(), componentCount(16));
    // Anchored at both ends, so the whole topic must match; the second group is the component's
    // id, needed for the unique id below. The board's id goes in unescaped, which works because
    // KV0016 has no character with a meaning in a pattern.
    const QRegularExpression topic("^homeassistant/(sensor|binary_sensor)/kelvane_" + id +
                                   "/([a-z0-9_]+)/config$");
    for (const hadiscovery::Message& message : messages) {
        const QRegularExpressionMatch match = topic.match(message.topic);
        QVERIFY2(match.hasMatch(), qPrintable(message.topic));
        const QJsonObject config = parsed(message.payload);
        QCOMPARE(config.value("unique_id").toString(), "kelvane_" + id + "_" + match.captured(2));
        QCOMPARE(config.value("object_id").toString(), config.value("unique_id").toString());
        // There is no shared part in this mode, so each message has to carry the full device
        // description.
        QCOMPARE(config.value("device").toObject(), hadiscovery::device(board.description));
        QCOMPARE(config.value("expire_after").toInt(), EXPIRY_S);
    }
}

// A board announced in one mode clears the other mode's topics: all of them, for every cell a
// board can have.
void TestHaDiscovery::clearsTheOtherModesTopics() {
    Board board;
    // The board with the fewest cells here: it has 46 entities of its own, so a list of cleared
    // topics made from its own cells would be too short.
    makeBoard(board, 0x1A);
    BrokerConfig broker;
    // Announced first in the default mode, then again with the same broker settings but for the
    // mode, so the two results differ by the mode alone.
    const hadiscovery::Announcement device = hadiscovery::announce(board.description, broker);
    broker.discovery = DiscoveryMode::Entity;
    const hadiscovery::Announcement entities = hadiscovery::announce(board.description, broker);
    // The other way round there is a single topic to clear, the board's device config.
    QCOMPARE(entities.cleared, QStringList{device.messages.first().topic});
    QCOMPARE(device.cleared.size(), componentCount(livedata::MAX_CELLS));
    // The count alone would not show that the topics are the right ones, so each topic announced
    // per entity must also be among those cleared.
    for (const hadiscovery::Message& message : entities.messages)
        QVERIFY2(device.cleared.contains(message.topic), qPrintable(message.topic));
    // Cell 32 of a board with 4 cells: left from a larger board under the same id, this config
    // would otherwise stay with the broker.
    QVERIFY(device.cleared.contains("homeassistant/sensor/kelvane_KV001A/cell_32_resistance/config"));
}

void TestHaDiscovery::keepsBoardsApart_data() {
    QTest::addColumn<QStringList>("ids");
    // Turning each punctuation mark into an underscore would make all four ids SN_1.
    QTest::newRow("punctuation where discovery takes none") << QStringList{"SN.1", "SN:1", "SN_1", "SN-1"};
    // The characters . and _ are 2e and 5f in hexadecimal. If a dot were written as _2e but
    // underscores left alone, "a." would become "a_2e", which is another id in this row; "a_" and
    // "a_5f" would meet in the same way.
    QTest::newRow("underscores and escapes") << QStringList{"a_2e", "a.", "a__", "a_", "a_5f"};
    // The last id also catches a scheme that drops the character instead of replacing it.
    QTest::newRow("fallback ids of sections with underscores")
        << QStringList{"bus_1-16", "bus-1-16", "bus.1-16", "bus1-16"};
}

// Boards with different ids never share a discovery topic or a unique id, so each one appears.
void TestHaDiscovery::keepsBoardsApart() {
    QFETCH(QStringList, ids);
    BoardModel model;
    // One model serves all the ids, so the boards differ in nothing but the id.
    makeBusBoard(model, 0x16);
    QMap<QString, QString> topics;    // topic → id
    QMap<QString, QString> uniqueIds; // unique id → id
    const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const QString& id : ids) {
        const hadiscovery::BoardDescription board = hadiscovery::describe(id, model.eeprom(), VERSION);
        QList<hadiscovery::Message> messages = hadiscovery::entityMessages(board, BrokerConfig());
        // Appended last, because messages.last() is read below as the device config. Topics of
        // both modes go into the same map, so they must not meet each other either.
        messages.append(devicediscovery::message(board, BrokerConfig()));
        for (const hadiscovery::Message& message : messages) {
            // The third part of the topic holds the board's id in both forms:
            // homeassistant/sensor/kelvane_.../ and homeassistant/device/kelvane_.../.
            QVERIFY2(allowed.match(message.topic.section('/', 2, 2)).hasMatch(), qPrintable(message.topic));
            QVERIFY2(!topics.contains(message.topic),
                     qPrintable(message.topic + " of " + id + " and " + topics.value(message.topic)));
            topics.insert(message.topic, id);
        }
        // Unique ids are taken from the device config alone. The configs per entity use the same
        // ones for the same board, so reading both would report duplicates that are none.
        const QJsonObject components = parsed(messages.last().payload).value("cmps").toObject();
        for (const QJsonValue& component : components) {
            const QString uniqueId = component["unique_id"].toString();
            QVERIFY2(!uniqueIds.contains(uniqueId),
                     qPrintable(uniqueId + " of " + id + " and " + uniqueIds.value(uniqueId)));
            uniqueIds.insert(uniqueId, id);
        }
    }
}

void TestHaDiscovery::expiresAfterThreePollsAndTheLinesTimeouts_data() {
    QTest::addColumn<int>("pollSeconds");
    QTest::addColumn<int>("boardsOnLine");
    QTest::addColumn<int>("seconds");
    // The rows fit three poll intervals plus 3 s for each board on the line: 3 * 2 + 3 * 1 = 9, 3
    // * 5 + 3 * 9 = 42 and 3 * 1 + 3 * 1 = 6.
    QTest::newRow("one board polled every 2 s") << 2 << 1 << 9;
    QTest::newRow("nine boards polled every 5 s") << 5 << 9 << 42;
    QTest::newRow("one board polled every 1 s") << 1 << 1 << 6;
}

// Three polls missed, and each board of the line silent for a whole batch of timeouts before the
// board is read again: a board that answers is read again within that.
void TestHaDiscovery::expiresAfterThreePollsAndTheLinesTimeouts() {
    QFETCH(int, pollSeconds);
    QFETCH(int, boardsOnLine);
    QFETCH(int, seconds);
    QCOMPARE(hadiscovery::expirySeconds(pollSeconds, boardsOnLine), seconds);
}

// Runs on a QCoreApplication, so the tests need no display.
QTEST_GUILESS_MAIN(TestHaDiscovery)
#include "tst_ha_discovery.moc"
