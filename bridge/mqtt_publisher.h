#pragma once

#include "bridge/bridge_config.h"
#include "bridge/ha_discovery.h"
#include "bridge/mqtt_connection.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QSet>
#include <QString>
#include <mutex>

// One board's connection to the broker (see MqttConnection), with the board's retained topics. The
// broker learns the board is offline from the connection's last will when this process dies, and
// from a message when the board stops answering or the connection is closed. The latest state, the
// availability and the discovery are kept and published again after every (re)connection and
// whenever Home Assistant asks for them.
class MqttPublisher : public QObject {
    Q_OBJECT
public:
    // The client id is the configured one with this host's name and the board's id.
    MqttPublisher(const BrokerConfig& broker, const QString& boardId, QObject* parent = nullptr);
    // Publishes "offline", then the connection closes.
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Sets the connection up and starts its thread, which connects from then on. False, with the
    // reason, when it cannot be set up.
    bool start(QString* error);

    void setDiscovery(const hadiscovery::Announcement& announcement);
    void publishState(const QByteArray& json);
    // "online" or "offline" on the availability topic.
    void setOnline(bool online);
    // The availability, the discovery and the latest state once more, as after every connection.
    void publishAll();

    const QString& boardId() const { return id; }
    bool isConnected() const { return connection.isConnected(); }

signals:
    // The connection came or went: once per change, not per attempt, with the line to log.
    void linkChanged(bool connected, const QString& line);

private:
    void publishDiscovery();
    QString availabilityTopic() const;

    const BrokerConfig broker;
    const QString id;
    // Shared with the connection's thread, which publishes all of it after every connection.
    std::mutex guard;
    bool online = true;
    QByteArray latestState;
    QList<hadiscovery::Message> discovery;
    // Discovery topics of entities the board no longer has, and those of the other discovery mode.
    QSet<QString> withdrawn;
    // Last, so that its thread has ended before what it publishes goes.
    MqttConnection connection;
};
