#include "board_state.h"
#include "bridge/ha_discovery.h"
#include "health/health_json.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QtTest>

namespace {

// Pack sensors, eight temperatures, and the protection bits that stand for something (six of
// charging, seven of discharging).
constexpr int PACK_SENSORS = 9;
constexpr int TEMPERATURES = 8;
constexpr int PROTECTION_BITS = 13;
constexpr int ENERGY_COUNTERS = 2;

// The health the bridge adds to a board's state, with a resistance for every cell.
QJsonObject healthOf(int cells) {
    packhealth::HealthReport report;
    for (int cell = 1; cell <= cells; ++cell)
        report.cells.push_back({cell, packhealth::ResistanceEstimate{0.8 + cell / 100.0, 0.05, 25.0, 5}, {}});
    report.energy.chargedWh = 1234.5;
    report.energy.dischargedWh = 987.6;
    return packhealth::reportJson(report);
}

// What a template's reference into the state JSON (value_json.cells[3].mV) leads to.
QJsonValue resolve(const QJsonObject& state, const QString& path) {
    static const QRegularExpression step(QStringLiteral("\\.([A-Za-z]+)|\\[(\\d+)\\]"));
    QJsonValue value = state;
    for (auto it = step.globalMatch(path); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        value = match.captured(1).isEmpty() ? value.toArray().at(match.captured(2).toInt())
                                            : value.toObject().value(match.captured(1));
    }
    return value;
}

// Every reference of the template that does not lead to a number in the state.
QStringList unresolved(const QString& valueTemplate, const QJsonObject& state) {
    static const QRegularExpression reference(QStringLiteral("value_json((?:\\.[A-Za-z]+|\\[\\d+\\])+)"));
    QStringList missing;
    for (auto it = reference.globalMatch(valueTemplate); it.hasNext();) {
        const QString path = it.next().captured(1);
        if (!resolve(state, path).isDouble())
            missing << path;
    }
    return missing;
}

QJsonObject parsed(const QByteArray& payload) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(payload, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        qWarning("not a JSON object: %s", payload.constData());
    return document.object();
}

} // namespace

class TestHaDiscovery : public QObject {
    Q_OBJECT

private slots:
    void describesEveryValueOfTheBoard_data();
    void describesEveryValueOfTheBoard();
    void keepsBoardsApart_data();
    void keepsBoardsApart();
};

void TestHaDiscovery::describesEveryValueOfTheBoard_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QString>("topicPrefix");
    QTest::addColumn<QString>("discoveryPrefix");
    QTest::newRow("16 cells") << 0x16 << 16 << "kelvane"
                              << "homeassistant";
    QTest::newRow("32 cells, prefixes of two levels") << 0x18 << 32 << "site/cabinet"
                                                      << "ha/discovery";
    QTest::newRow("4 cells") << 0x1A << 4 << "kelvane"
                             << "homeassistant";
}

void TestHaDiscovery::describesEveryValueOfTheBoard() {
    QFETCH(int, address);
    QFETCH(int, cells);
    QFETCH(QString, topicPrefix);
    QFETCH(QString, discoveryPrefix);
    BoardModel model;
    makeBusBoard(model, static_cast<uint8_t>(address));
    QJsonObject state = stateOf(model);
    state.insert("health", healthOf(cells));
    BrokerConfig broker;
    broker.topicPrefix = topicPrefix;
    broker.discoveryPrefix = discoveryPrefix;
    const QString id = QStringLiteral("KV00%1").arg(address, 2, 16).toUpper();
    const hadiscovery::BoardDescription board = hadiscovery::describe(id, model.eeprom(), "KLV-BMS-2.3.1");
    QCOMPARE(board.cellCount, cells);

    const QList<hadiscovery::Message> messages = hadiscovery::messages(board, broker);
    QCOMPARE(messages.size(), PACK_SENSORS + 2 * cells + TEMPERATURES + ENERGY_COUNTERS + PROTECTION_BITS);
    const QRegularExpression topic("^" + QRegularExpression::escape(discoveryPrefix) +
                                   "/(sensor|binary_sensor)/kelvane_" + id + "/([a-z0-9_]+)/config$");
    QMap<QString, QJsonObject> configs;
    for (const hadiscovery::Message& message : messages) {
        const QRegularExpressionMatch match = topic.match(message.topic);
        QVERIFY2(match.hasMatch(), qPrintable(message.topic));
        const QJsonObject config = parsed(message.payload);
        QCOMPARE(config.value("state_topic").toString(), topicPrefix + "/" + id + "/state");
        QCOMPARE(config.value("availability_topic").toString(), topicPrefix + "/" + id + "/availability");
        QCOMPARE(config.value("unique_id").toString(), "kelvane_" + id + "_" + match.captured(2));
        const QString valueTemplate = config.value("value_template").toString();
        QCOMPARE(unresolved(valueTemplate, state), QStringList());
        const bool sensor = match.captured(1) == "sensor";
        const bool energy = match.captured(2).startsWith("energy_");
        QCOMPARE(config.value("state_class").toString(), !sensor  ? ""
                                                         : energy ? "total_increasing"
                                                                  : "measurement");
        QCOMPARE(config.value("entity_category").toString(),
                 match.captured(2).endsWith("_resistance") ? "diagnostic" : "");
        const QJsonObject device = config.value("device").toObject();
        QCOMPARE(device.value("identifiers").toArray(), QJsonArray{"kelvane_" + id});
        QCOMPARE(device.value("serial_number").toString(), id);
        QCOMPARE(device.value("sw_version").toString(), "KLV-BMS-2.3.1");
        QCOMPARE(device.value("model").toString(), QString::number(cells) + "S battery management board");
        QVERIFY(!device.value("name").toString().isEmpty());
        QVERIFY2(!configs.contains(match.captured(2)), qPrintable(message.topic));
        configs.insert(match.captured(2), config);
    }

    const QStringList units = {"pack_voltage voltage V",
                               "current current A",
                               "power power W",
                               "soc battery %",
                               "remaining_capacity  mAh",
                               "cycle_count  ",
                               "highest_cell voltage V",
                               "lowest_cell voltage V",
                               "cell_difference voltage mV",
                               "cell_1 voltage V",
                               QStringLiteral("cell_%1 voltage V").arg(cells),
                               "temperature_8 temperature °C",
                               "dischargeprotection_bit_5 problem ",
                               "cell_1_resistance  mΩ",
                               QStringLiteral("cell_%1_resistance  mΩ").arg(cells),
                               "energy_charged energy kWh",
                               "energy_discharged energy kWh"};
    for (const QString& expected : units) {
        const QString key = expected.section(' ', 0, 0);
        const QJsonObject config = configs.value(key);
        QCOMPARE(QStringLiteral("%1 %2 %3")
                     .arg(key, config.value("device_class").toString(),
                          config.value("unit_of_measurement").toString()),
                 expected);
    }
    QVERIFY(!configs.contains(QStringLiteral("cell_%1").arg(cells + 1)));
    QVERIFY(!configs.contains(QStringLiteral("cell_%1_resistance").arg(cells + 1)));
    QVERIFY(!configs.contains("temperature_9"));
}

void TestHaDiscovery::keepsBoardsApart_data() {
    QTest::addColumn<QStringList>("ids");
    QTest::newRow("punctuation where discovery takes none") << QStringList{"SN.1", "SN:1", "SN_1", "SN-1"};
    QTest::newRow("underscores and escapes") << QStringList{"a_2e", "a.", "a__", "a_", "a_5f"};
    QTest::newRow("fallback ids of sections with underscores")
        << QStringList{"bus_1-16", "bus-1-16", "bus.1-16", "bus1-16"};
}

// Boards with different ids never share a discovery topic or a unique id, so each one appears.
void TestHaDiscovery::keepsBoardsApart() {
    QFETCH(QStringList, ids);
    BoardModel model;
    makeBusBoard(model, 0x16);
    QMap<QString, QString> topics;    // topic → id
    QMap<QString, QString> uniqueIds; // unique id → id
    const QRegularExpression allowed(QStringLiteral("^[A-Za-z0-9_-]+$"));
    for (const QString& id : ids) {
        const hadiscovery::BoardDescription board =
            hadiscovery::describe(id, model.eeprom(), "KLV-BMS-2.3.1");
        for (const hadiscovery::Message& message : hadiscovery::messages(board, BrokerConfig())) {
            QVERIFY2(allowed.match(message.topic.section('/', 2, 2)).hasMatch(), qPrintable(message.topic));
            const QString uniqueId = parsed(message.payload).value("unique_id").toString();
            QVERIFY2(!topics.contains(message.topic),
                     qPrintable(message.topic + " of " + id + " and " + topics.value(message.topic)));
            QVERIFY2(!uniqueIds.contains(uniqueId),
                     qPrintable(uniqueId + " of " + id + " and " + uniqueIds.value(uniqueId)));
            topics.insert(message.topic, id);
            uniqueIds.insert(uniqueId, id);
        }
    }
}

QTEST_GUILESS_MAIN(TestHaDiscovery)
#include "tst_ha_discovery.moc"
