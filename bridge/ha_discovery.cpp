#include "bridge/ha_discovery.h"

#include "bridge/board_identity.h"
#include "bridge/board_topics.h"
#include "monitor/cell_summary.h"
#include "monitor/flag_table.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>

namespace hadiscovery {

namespace {

const char SENSOR[] = "sensor";
const char BINARY_SENSOR[] = "binary_sensor";
const char MEASUREMENT[] = "measurement";
const char TOTAL_INCREASING[] = "total_increasing";

// One value of the state JSON as Home Assistant shows it.
struct Sensor {
    QString key;
    QString name;
    QString deviceClass; // empty: none
    QString unit;        // empty: none
    QString valueTemplate;
    QString stateClass = MEASUREMENT;
    bool diagnostic = false;
};

QString valueOf(const QString& expression) {
    return QStringLiteral("{{ %1 }}").arg(expression);
}

QList<Sensor> packSensors() {
    return {
        {"pack_voltage", "Pack voltage", "voltage", "V", valueOf("value_json.packMv / 1000")},
        {"current", "Current", "current", "A", valueOf("value_json.currentMa / 1000")},
        // The state carries no power: the product of the pack's voltage and current.
        {"power", "Power", "power", "W",
         valueOf("(value_json.packMv * value_json.currentMa / 1000000) | round(1)")},
        {"soc", "State of charge", "battery", "%", valueOf("value_json.soc")},
        {"remaining_capacity", "Remaining capacity", "", "mAh", valueOf("value_json.remainingMah")},
        {"cycle_count", "Cycle count", "", "", valueOf("value_json.cycleCount")},
        {"highest_cell", "Highest cell", "voltage", "V", valueOf("value_json.highestMv / 1000")},
        {"lowest_cell", "Lowest cell", "voltage", "V", valueOf("value_json.lowestMv / 1000")},
        {"cell_difference", "Cell difference", "voltage", "mV", valueOf("value_json.differenceMv")},
    };
}

QList<Sensor> cellSensors(int cellCount) {
    QList<Sensor> cells;
    for (int index = 0; index < cellCount; ++index) {
        const QString number = QString::number(index + 1);
        cells.append({QStringLiteral("cell_%1").arg(number), QStringLiteral("Cell %1").arg(number), "voltage",
                      "V", valueOf(QStringLiteral("value_json.cells[%1].mV / 1000").arg(index))});
    }
    return cells;
}

QList<Sensor> temperatureSensors() {
    QList<Sensor> sensors;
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
QList<Sensor> healthSensors(int cellCount) {
    QList<Sensor> sensors;
    for (int index = 0; index < cellCount; ++index) {
        const QString number = QString::number(index + 1);
        Sensor resistance{QStringLiteral("cell_%1_resistance").arg(number),
                          QStringLiteral("Cell %1 resistance").arg(number), "", QStringLiteral("mΩ"),
                          valueOf(QStringLiteral("value_json.health.cells[%1].resistanceMohm").arg(index))};
        resistance.diagnostic = true;
        sensors.append(resistance);
    }
    for (const auto& counter : {std::pair<const char*, const char*>{"charged", "Energy charged"},
                                std::pair<const char*, const char*>{"discharged", "Energy discharged"}}) {
        const QString state = QStringLiteral("(value_json.health.%1Wh / 1000) | round(3)").arg(counter.first);
        sensors.append({QStringLiteral("energy_%1").arg(QLatin1String(counter.first)),
                        QLatin1String(counter.second), "energy", "kWh", valueOf(state), TOTAL_INCREASING});
    }
    return sensors;
}

// A binary sensor per bit of the two protection bytes that stands for something.
QList<Sensor> protectionSensors() {
    const struct {
        livedata::FlagByte byte;
        const char* key;
        const char* name;
    } protections[] = {
        {livedata::CHARGE_PROTECTION, "chargeProtection", "Charge protection"},
        {livedata::DISCHARGE_PROTECTION, "dischargeProtection", "Discharge protection"},
    };
    QList<Sensor> sensors;
    for (const auto& protection : protections) {
        for (const flagtable::FlagEntry& entry : flagtable::entries()) {
            if (entry.byte != protection.byte)
                continue;
            const QString key = QStringLiteral("%1_bit_%2").arg(QLatin1String(protection.key)).arg(entry.bit);
            const QString test = QStringLiteral("value_json.flags.%1.byte | bitwise_and(%2)")
                                     .arg(QLatin1String(protection.key))
                                     .arg(1 << entry.bit);
            sensors.append(
                {key.toLower(),
                 QStringLiteral("%1: %2").arg(QLatin1String(protection.name), flagtable::text(entry)),
                 "problem", "", valueOf(QStringLiteral("'ON' if %1 else 'OFF'").arg(test))});
        }
    }
    return sensors;
}

bool isKeptInIds(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-';
}

// Discovery wants node and object ids of letters, digits, _ and - only. Every other character,
// and _ itself, is escaped with _ (_ as __, others as _ and two hexadecimal digits of each UTF-8
// byte), so that two ids never become one.
QString discoveryId(const QString& text) {
    QString id;
    for (const char byte : text.toUtf8()) {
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

Message message(const BoardDescription& board, const BrokerConfig& broker, const char* component,
                const Sensor& sensor) {
    const QString node = QStringLiteral("kelvane_") + discoveryId(board.id);
    QJsonObject config{
        {"name", sensor.name},
        {"unique_id", node + QLatin1Char('_') + sensor.key},
        {"object_id", node + QLatin1Char('_') + sensor.key},
        {"state_topic", boardtopics::state(broker.topicPrefix, board.id)},
        {"availability_topic", boardtopics::availability(broker.topicPrefix, board.id)},
        {"payload_available", boardtopics::ONLINE},
        {"payload_not_available", boardtopics::OFFLINE},
        {"value_template", sensor.valueTemplate},
        {"device", device(board)},
    };
    if (!sensor.deviceClass.isEmpty())
        config.insert("device_class", sensor.deviceClass);
    if (!sensor.unit.isEmpty())
        config.insert("unit_of_measurement", sensor.unit);
    if (QLatin1String(component) == QLatin1String(SENSOR))
        config.insert("state_class", sensor.stateClass);
    if (sensor.diagnostic)
        config.insert("entity_category", "diagnostic");
    const QString topic = QStringLiteral("%1/%2/%3/%4/config")
                              .arg(broker.discoveryPrefix, QLatin1String(component), node, sensor.key);
    return {topic, QJsonDocument(config).toJson(QJsonDocument::Compact)};
}

// The text field's value when it can name something, else empty.
QString nameField(const char* key, const uint8_t* image) {
    const QString text = fieldcodec::text(*eeprommap::fieldByKey(QLatin1String(key)), image).trimmed();
    const bool printable = std::all_of(text.begin(), text.end(),
                                       [](QChar c) { return c.unicode() >= u' ' && c.unicode() <= u'~'; });
    return printable ? text : QString();
}

} // namespace

BoardDescription describe(const QString& id, const uint8_t* image, const QString& version) {
    BoardDescription board;
    board.id = id;
    const QString serial = boardidentity::serialNumber(image);
    board.serialNumber = boardidentity::canName(serial) ? serial : QString();
    board.manufacturer = nameField("manufacturer", image);
    board.version = version;
    board.cellCount = cellsummary::shownCellCount(cellsummary::seriesCellCount(image));
    return board;
}

QList<Message> messages(const BoardDescription& board, const BrokerConfig& broker) {
    QList<Message> all;
    for (const Sensor& sensor :
         packSensors() + cellSensors(board.cellCount) + temperatureSensors() + healthSensors(board.cellCount))
        all.append(message(board, broker, SENSOR, sensor));
    for (const Sensor& sensor : protectionSensors())
        all.append(message(board, broker, BINARY_SENSOR, sensor));
    return all;
}

} // namespace hadiscovery
