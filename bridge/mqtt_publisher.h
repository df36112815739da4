#pragma once

#include "bridge/bridge_config.h"
#include "bridge/ha_discovery.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <mutex>
#include <optional>

struct mosquitto;

// One board's client of the broker. Its own thread (mosquitto's) connects, reconnects with a
// growing delay and writes; the calls here only hand over what to publish, so they never wait on
// the network. The broker learns the board is offline from the client's last will when this
// process dies, and from a message when the board stops answering or the client is closed.
// While there is no connection nothing piles up: the latest state, the availability and the
// discovery are kept and published again after every (re)connection.
class MqttPublisher : public QObject {
    Q_OBJECT
public:
    static constexpr int KEEPALIVE_S = 30;
    static constexpr int FIRST_RECONNECT_DELAY_S = 1;
    static constexpr int LONGEST_RECONNECT_DELAY_S = 30;

    // The client id is `<broker.clientId>-<boardId>`.
    MqttPublisher(const BrokerConfig& broker, const QString& boardId, QObject* parent = nullptr);
    // Publishes "offline", disconnects and waits for the client's thread to end.
    ~MqttPublisher() override;
    MqttPublisher(const MqttPublisher&) = delete;
    MqttPublisher& operator=(const MqttPublisher&) = delete;

    // Sets the client up and starts its thread, which connects from then on. False, with the
    // reason, when the client cannot be set up (a TLS authority the library refuses, for one).
    bool start(QString* error);

    void setDiscovery(const QList<hadiscovery::Message>& messages);
    void publishState(const QByteArray& json);
    // "online" or "offline" on the availability topic.
    void setOnline(bool online);

    const QString& boardId() const { return id; }
    bool isConnected() const;

signals:
    // The connection came or went: once per change, not per attempt, with the line to log.
    void linkChanged(bool connected, const QString& line);

private:
    static void onConnect(struct mosquitto* client, void* self, int result);
    static void onDisconnect(struct mosquitto* client, void* self, int result);
    bool setUp(QString* error);
    void connected();
    void disconnected(const QString& reason);
    void report(bool isUp, const QString& reason);
    void publishAll();
    void publish(const QString& topic, const QByteArray& payload);
    QString brokerName() const;

    const BrokerConfig broker;
    const QString id;
    struct mosquitto* client = nullptr;
    // Shared with the client's thread.
    mutable std::mutex guard;
    bool linkUp = false;
    bool online = true;
    QByteArray latestState;
    QList<hadiscovery::Message> discovery;
    // The Qt thread's view of the link, for one line per change.
    std::optional<bool> reported;
    bool everConnected = false;
};
