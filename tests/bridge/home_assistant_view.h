#pragma once

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QSet>
#include <QString>
#include <QStringList>

// Home Assistant's view of the bridge's discovery: every entity of the configs, its template
// rendered against a state with Debian's python3-jinja2 as Home Assistant renders it
// (render_discovery.py), and what Home Assistant would refuse of it.
struct RenderedEntity {
    QString id;
    QString platform;
    QJsonObject config; // with the options it takes from its device config
    QString rendered;
    QString error; // the template's, empty when it rendered
};

// A retained discovery message as the broker hands it on.
struct DiscoveryConfig {
    QString topic;
    QByteArray payload;
};

// Every entity of the configs; nothing, with the reason, when the renderer does not run.
inline QList<RenderedEntity> renderEntities(const QList<DiscoveryConfig>& configs, const QByteArray& state,
                                            QString* error) {
    QJsonArray messages;
    for (const DiscoveryConfig& config : configs)
        messages.append(QJsonObject{{"topic", config.topic},
                                    {"payload", QJsonDocument::fromJson(config.payload).object()}});
    QProcess renderer;
    renderer.start(QStringLiteral(KELVANE_TEST_PYTHON), {QStringLiteral(DISCOVERY_RENDERER_SCRIPT)});
    renderer.write(QJsonDocument(QJsonObject{{"configs", messages}, {"state", QString::fromUtf8(state)}})
                       .toJson(QJsonDocument::Compact));
    renderer.closeWriteChannel();
    if (!renderer.waitForFinished() || renderer.exitCode() != 0) {
        *error = QString::fromUtf8(renderer.readAllStandardError());
        return {};
    }
    QList<RenderedEntity> entities;
    for (const QJsonValue& value : QJsonDocument::fromJson(renderer.readAllStandardOutput()).array()) {
        const QJsonObject entity = value.toObject();
        entities.append({entity.value("id").toString(), entity.value("platform").toString(),
                         entity.value("config").toObject(), entity.value("rendered").toString(),
                         entity.value("error").toString()});
    }
    return entities;
}

// The units Home Assistant takes for each sensor device class the bridge uses, and the state classes
// it takes besides none.
struct DeviceClassRule {
    QSet<QString> units;
    QSet<QString> stateClasses;
};

inline const QMap<QString, DeviceClassRule>& sensorDeviceClasses() {
    static const QMap<QString, DeviceClassRule> rules = {
        {"voltage", {{"V", "mV", "µV", "kV", "MV"}, {"measurement"}}},
        {"current", {{"A", "mA"}, {"measurement"}}},
        {"power", {{"mW", "W", "kW", "MW", "GW", "TW"}, {"measurement"}}},
        {"battery", {{"%"}, {"measurement"}}},
        {"temperature", {{QStringLiteral("°C"), QStringLiteral("°F"), "K"}, {"measurement"}}},
        {"energy", {{"Wh", "kWh", "MWh", "GWh", "TWh", "MJ", "GJ"}, {"total", "total_increasing"}}},
    };
    return rules;
}

// A sensor's state is a number when it has a device class, a unit or a state class; else text of at
// most 255 characters. "None" is Home Assistant's unknown: taken only where the state may hold null.
inline QStringList sensorRefusals(const RenderedEntity& entity, bool unknownAllowed) {
    QStringList refused;
    const QString deviceClass = entity.config.value("device_class").toString();
    const QString unit = entity.config.value("unit_of_measurement").toString();
    const QString stateClass = entity.config.value("state_class").toString();
    if (!deviceClass.isEmpty()) {
        const auto rule = sensorDeviceClasses().find(deviceClass);
        if (rule == sensorDeviceClasses().end())
            refused << "device class " + deviceClass;
        else if (!rule->units.contains(unit) ||
                 !(stateClass.isEmpty() || rule->stateClasses.contains(stateClass)))
            refused << QStringLiteral("%1 in %2 as %3").arg(deviceClass, unit, stateClass);
    } else if (!stateClass.isEmpty() &&
               !QSet<QString>{"measurement", "total", "total_increasing"}.contains(stateClass)) {
        refused << "state class " + stateClass;
    }
    const bool numeric = !deviceClass.isEmpty() || !unit.isEmpty() || !stateClass.isEmpty();
    bool isNumber = false;
    entity.rendered.toDouble(&isNumber);
    if (entity.rendered == QLatin1String("None") ? !unknownAllowed : numeric && !isNumber)
        refused << "state " + entity.rendered;
    if (!numeric && (entity.rendered.isEmpty() || entity.rendered.size() > 255))
        refused << QStringLiteral("text of %1 characters").arg(entity.rendered.size());
    return refused;
}

inline QStringList binarySensorRefusals(const RenderedEntity& entity) {
    QStringList refused;
    if (entity.rendered != QLatin1String("ON") && entity.rendered != QLatin1String("OFF"))
        refused << "state " + entity.rendered;
    if (entity.config.value("device_class").toString() != QLatin1String("problem"))
        refused << "device class " + entity.config.value("device_class").toString();
    for (const char* key : {"unit_of_measurement", "state_class"}) {
        if (entity.config.contains(QLatin1String(key)))
            refused << QLatin1String(key);
    }
    return refused;
}

// What Home Assistant would not take of the entity; empty when it takes all of it.
inline QStringList homeAssistantRefusals(const RenderedEntity& entity, bool unknownAllowed = false) {
    if (!entity.error.isEmpty())
        return {"template: " + entity.error};
    QStringList refused = entity.platform == QLatin1String("sensor") ? sensorRefusals(entity, unknownAllowed)
                          : entity.platform == QLatin1String("binary_sensor")
                              ? binarySensorRefusals(entity)
                              : QStringList{"platform " + entity.platform};
    const QString category = entity.config.value("entity_category").toString();
    if (!category.isEmpty() && category != QLatin1String("diagnostic"))
        refused << "entity category " + category;
    for (const char* key : {"unique_id", "name", "state_topic", "availability_topic", "device"}) {
        if (!entity.config.contains(QLatin1String(key)))
            refused << QStringLiteral("no %1").arg(QLatin1String(key));
    }
    return refused;
}
