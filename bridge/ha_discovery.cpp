/*
 * Describes a board to Home Assistant as a list of sensors and packs them into MQTT discovery
 * messages. A board's image yields a BoardDescription, the builders list the entities that suit
 * it, each a template over the bridge's state JSON, and components turns them into the configs
 * that both forms of discovery use. announce picks the form the broker settings ask for and also
 * returns the topics of the other form, to be cleared. Entity ids are part of topics and unique
 * ids, so a changed id makes a new entity.
 */
#include "bridge/ha_discovery.h"

#include "bridge/board_identity.h"
#include "bridge/board_topics.h"
#include "bridge/device_discovery.h"
#include "monitor/cell_summary.h"
#include "monitor/flag_table.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "session/board_session.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

namespace hadiscovery {

namespace {

const char SENSOR[] = "sensor";
const char BINARY_SENSOR[] = "binary_sensor";
const char MEASUREMENT[] = "measurement";
const char TOTAL_INCREASING[] = "total_increasing";
constexpr int POLL_INTERVALS_BEFORE_EXPIRY = 3;

// One value of the state JSON as Home Assistant shows it.
struct Entity {
    QString id;
    QString name;
    QString deviceClass; // empty: none
    QString unit;        // empty: none
    QString valueTemplate;
    // Entities are filled by position and may stop before this member, which makes them
    // measurements. One whose value is a text or a constant must pass an empty QString here.
    QString stateClass = MEASUREMENT; // empty: none
    bool diagnostic = false;
    QString platform = SENSOR;
};

QString valueOf(const QString& expression) {
    return QStringLiteral("{{ %1 }}").arg(expression);
}

// A value that changes only with the board's parameters or its firmware.
Entity fixed(const char* id, const char* name, const char* deviceClass, const char* unit,
             const char* expression) {
    // The empty sixth value takes away the default state class, so Home Assistant keeps no
    // long-term statistics of a value that hardly changes.
    Entity entity{id, name, deviceClass, QString::fromUtf8(unit), valueOf(expression), QString()};
    entity.diagnostic = true;
    return entity;
}

// The state holds millivolts and milliamperes, so the templates divide: 52000 mV shows as 52 V,
// and 52000 mV times 10000 mA over 1000000 as 520.0 W. In Jinja a filter binds closer than
// arithmetic, so the power needs its parentheses; without them round would apply to the divisor
// alone.
QList<Entity> packEntities() {
    return {
        {"pack_voltage", "Pack voltage", "voltage", "V", valueOf("value_json.packMv / 1000")},
        {"current", "Current", "current", "A", valueOf("value_json.currentMa / 1000")},
        // The state carries no power: the product of the pack's voltage and current.
        {"power", "Power", "power", "W",
         valueOf("(value_json.packMv * value_json.currentMa / 1000000) | round(1)")},
        {"soc", "State of charge", "battery", "%", valueOf("value_json.soc")},
        {"remaining_capacity", "Remaining capacity", "", "mAh", valueOf("value_json.remainingMah")},
        {"cycle_count", "Cycle count", "", "", valueOf("value_json.cycleCount"), TOTAL_INCREASING},
        {"highest_cell", "Highest cell", "voltage", "V", valueOf("value_json.highestMv / 1000")},
        {"lowest_cell", "Lowest cell", "voltage", "V", valueOf("value_json.lowestMv / 1000")},
        {"cell_difference", "Cell difference", "voltage", "mV", valueOf("value_json.differenceMv")},
        fixed("design_capacity", "Design capacity", "", "mAh", "value_json.designCapacityMah"),
        fixed("design_voltage", "Design voltage", "voltage", "V", "value_json.designMv / 1000"),
        fixed("series_count", "Series count", "", "", "value_json.cells | length"),
        fixed("software_version", "Software version", "", "", "value_json.version"),
    };
}

QList<Entity> cellEntities(int cellCount) {
    QList<Entity> cells;
    for (int index = 0; index < cellCount; ++index) {
        // Ids and names count from 1, the JSON array from 0: cell_1 reads cells[0].
        const QString number = QString::number(index + 1);
        cells.append({QStringLiteral("cell_%1").arg(number), QStringLiteral("Cell %1").arg(number), "voltage",
                      "V", valueOf(QStringLiteral("value_json.cells[%1].mV / 1000").arg(index))});
    }
    return cells;
}

QList<Entity> temperatureEntities() {
    QList<Entity> sensors;
    for (int index = 0; index < livedata::TEMPERATURE_SENSORS; ++index) {
        const QString number = QString::number(index + 1);
        sensors.append({QStringLiteral("temperature_%1").arg(number),
                        QStringLiteral("Temperature %1").arg(number), "temperature", QStringLiteral("°C"),
                        valueOf(QStringLiteral("value_json.temperaturesC[%1]").arg(index))});
    }
    return sensors;
}

// Each cell's internal resistance (null, which Home Assistant shows as unknown, until the first
// estimate) and the energy counters, which only grow while the bridge runs.
QList<Entity> healthEntities(int cellCount) {
    QList<Entity> sensors;
    for (int index = 0; index < cellCount; ++index) {
        const QString number = QString::number(index + 1);
        Entity resistance{QStringLiteral("cell_%1_resistance").arg(number),
                          QStringLiteral("Cell %1 resistance").arg(number), "", QStringLiteral("mΩ"),
                          valueOf(QStringLiteral("value_json.health.cells[%1].resistanceMohm").arg(index))};
        resistance.diagnostic = true;
        sensors.append(resistance);
    }
    // The first word serves twice: charged makes the id energy_charged and the JSON key chargedWh.
    for (const auto& counter : {std::pair<const char*, const char*>{"charged", "Energy charged"},
                                std::pair<const char*, const char*>{"discharged", "Energy discharged"}}) {
        // Rounded after the step to kilowatt-hours, so 1234 Wh shows as 1.234.
        const QString state = QStringLiteral("(value_json.health.%1Wh / 1000) | round(3)").arg(counter.first);
        sensors.append({QStringLiteral("energy_%1").arg(QLatin1String(counter.first)),
                        QLatin1String(counter.second), "energy", "kWh", valueOf(state), TOTAL_INCREASING});
    }
    return sensors;
}

Entity problem(const QString& id, const QString& name, const QString& test) {
    // ON and OFF are the payloads a binary sensor expects by default. test ends up inside the
    // braces that valueOf adds, so it must be a bare expression; a number other than 0 counts as
    // true. The state class is emptied because binary sensors have none.
    Entity entity{id,       name, "problem", "", valueOf(QStringLiteral("'ON' if %1 else 'OFF'").arg(test)),
                  QString()};
    entity.platform = BINARY_SENSOR;
    return entity;
}

// One problem sensor that is on while any protection is set and the text of what is set, then a
// binary sensor per bit of the two protection bytes that stands for something.
QList<Entity> protectionEntities() {
    Entity status{
        "protection_status", "Protection status", "", "", valueOf("value_json.protection.text"), QString()};
    QList<Entity> entities{problem("protection", "Protection", "value_json.protection.tripped"), status};
    const struct {
        livedata::FlagByte byte;
        const char* key;
        const char* name;
    } protections[] = {
        {livedata::CHARGE_PROTECTION, "chargeProtection", "Charge protection"},
        {livedata::DISCHARGE_PROTECTION, "dischargeProtection", "Discharge protection"},
    };
    for (const auto& protection : protections) {
        for (const flagtable::FlagEntry& entry : flagtable::entries()) {
            if (entry.byte != protection.byte)
                continue;
            const QString id = QStringLiteral("%1_bit_%2").arg(QLatin1String(protection.key)).arg(entry.bit);
            // The mask is the bit's value: bit 3 gives 8, so a byte of 12 leaves 8 and shows ON,
            // while a byte of 4 leaves 0 and shows OFF.
            const QString test = QStringLiteral("value_json.flags.%1.byte | bitwise_and(%2)")
                                     .arg(QLatin1String(protection.key))
                                     .arg(1 << entry.bit);
            // Only the id is put in lower case, as in chargeprotection_bit_3; the JSON key in the
            // test must keep its capitals.
            entities.append(problem(
                id.toLower(),
                QStringLiteral("%1: %2").arg(QLatin1String(protection.name), flagtable::text(entry)), test));
        }
    }
    return entities;
}

Component componentOf(const BoardDescription& board, const Entity& entity) {
    // Both forms of discovery start from this config, so an entity has the same unique id in
    // either. The options added below are left out when empty rather than sent as an empty text.
    QJsonObject config{
        {"name", entity.name},
        {"unique_id", nodeId(board.id) + QLatin1Char('_') + entity.id},
        {"value_template", entity.valueTemplate},
    };
    if (!entity.deviceClass.isEmpty())
        config.insert("device_class", entity.deviceClass);
    if (!entity.unit.isEmpty())
        config.insert("unit_of_measurement", entity.unit);
    if (!entity.stateClass.isEmpty())
        config.insert("state_class", entity.stateClass);
    if (entity.diagnostic)
        config.insert("entity_category", "diagnostic");
    // describe does not set the expiry, so whoever wants one puts it into the description first.
    if (board.expireAfterS > 0)
        config.insert("expire_after", board.expireAfterS);
    return {entity.id, entity.platform, config};
}

// Plain ranges, as isalnum depends on the locale. The underscore is not among them because nodeId
// uses it as its escape sign.
bool isKeptInIds(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// The text field's value when it can name something, else empty.
QString nameField(const char* key, const uint8_t* image) {
    // key must be one the map knows, as the result of the lookup is dereferenced at once.
    const QString text = fieldcodec::text(*eeprommap::fieldByKey(QLatin1String(key)), image).trimmed();
    const bool printable = std::all_of(text.begin(), text.end(),
                                       [](QChar c) { return c.unicode() >= u' ' && c.unicode() <= u'~'; });
    // One character outside printable ASCII drops the whole text, not just that character.
    return printable ? text : QString();
}

QString entityTopic(const BoardDescription& board, const BrokerConfig& broker, const Component& component) {
    return QStringLiteral("%1/%2/%3/%4/config")
        .arg(broker.discoveryPrefix, component.platform, nodeId(board.id), component.id);
}

Message entityMessage(const BoardDescription& board, const BrokerConfig& broker, const Component& component) {
    QJsonObject config = component.config;
    // A message for one entity must itself carry what the device form states once: the shared
    // options and the device. Home Assistant joins the entities into one device by the identifiers
    // in it.
    const QJsonObject shared = devicediscovery::sharedOptions(board, broker);
    for (auto option = shared.begin(); option != shared.end(); ++option)
        config.insert(option.key(), option.value());
    config.insert("object_id", config.value("unique_id"));
    config.insert("device", device(board));
    return {entityTopic(board, broker, component), QJsonDocument(config).toJson(QJsonDocument::Compact)};
}

} // namespace

BoardDescription describe(const QString& id, const uint8_t* image, const QString& version) {
    BoardDescription board;
    board.id = id;
    const QString serial = boardidentity::serialNumber(image);
    // A serial number that cannot name a board stays empty, and device then leaves it out.
    board.serialNumber = boardidentity::canName(serial) ? serial : QString();
    board.manufacturer = nameField("manufacturer", image);
    board.version = version;
    board.cellCount = cellsummary::shownCellCount(cellsummary::seriesCellCount(image));
    return board;
}

int expirySeconds(int pollSeconds, int boardsOnLine) {
    // On top of three poll intervals comes the time of one failing batch for each board on the
    // line. Adding 999 rounds up to whole seconds: were a batch to take 1250 ms, two boards make
    // 2500 ms and so 3 s, and with a poll every 10 s the result is 33.
    const int failingBatchesMs = boardsOnLine * BoardSession::failingBatchMs();
    return POLL_INTERVALS_BEFORE_EXPIRY * pollSeconds + (failingBatchesMs + 999) / 1000;
}

// announce finds the topics to clear through this list, so an id or a platform changed in a
// builder leaves the old topic unnamed there.
QList<Component> components(const BoardDescription& board) {
    QList<Component> all;
    for (const Entity& entity : packEntities() + cellEntities(board.cellCount) + temperatureEntities() +
                                    healthEntities(board.cellCount) + protectionEntities())
        all.append(componentOf(board, entity));
    return all;
}

QList<Message> entityMessages(const BoardDescription& board, const BrokerConfig& broker) {
    QList<Message> all;
    for (const Component& component : components(board))
        all.append(entityMessage(board, broker, component));
    return all;
}

Announcement announce(const BoardDescription& board, const BrokerConfig& broker) {
    if (broker.discovery == DiscoveryMode::Entity)
        return {entityMessages(board, broker), {devicediscovery::topic(board, broker)}};
    BoardDescription everyCell = board;
    // The board may have been announced before with more cells than it shows now. Listing the
    // components for the largest count also names the topics of those cells, the voltage and the
    // resistance of each.
    everyCell.cellCount = livedata::MAX_CELLS;
    QStringList cleared;
    for (const Component& component : components(everyCell))
        cleared << entityTopic(everyCell, broker, component);
    return {{devicediscovery::message(board, broker)}, cleared};
}

// Discovery wants node and object ids of letters, digits, _ and - only. Every other character,
// and _ itself, is escaped with _ (_ as __, others as _ and two hexadecimal digits of each UTF-8
// byte), so that two ids never become one.
QString nodeId(const QString& boardId) {
    // For example a_b:1 becomes kelvane_a__b_3a1. An escape sign is followed by another one or by
    // two digits, so the id can be read back in one way only.
    QString id = QStringLiteral("kelvane_");
    for (const char byte : boardId.toUtf8()) {
        // char may be signed, and a byte above 127 would then be negative; as unsigned, é gives
        // _c3_a9.
        const auto code = static_cast<unsigned char>(byte);
        if (byte == '_')
            id += QLatin1String("__");
        else if (isKeptInIds(byte))
            id += QLatin1Char(byte);
        else
            id += QStringLiteral("_%1").arg(code, 2, 16, QLatin1Char('0'));
    }
    return id;
}

QJsonObject device(const BoardDescription& board) {
    // The identifier takes the board's id unescaped, as it is a JSON value and no part of a topic.
    // It must stay the same in both forms, or one board would appear as two devices.
    QJsonObject device{
        {"identifiers", QJsonArray{QStringLiteral("kelvane_") + board.id}},
        {"name", QStringLiteral("Battery %1").arg(board.id)},
        {"model", QStringLiteral("%1S battery management board").arg(board.cellCount)},
        {"sw_version", board.version},
    };
    if (!board.serialNumber.isEmpty())
        device.insert("serial_number", board.serialNumber);
    if (!board.manufacturer.isEmpty())
        device.insert("manufacturer", board.manufacturer);
    return device;
}

} // namespace hadiscovery
