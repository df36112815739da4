#pragma once

#include "bridge/bridge_config.h"

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>

struct mosquitto;

// One connection to the broker, kept by a thread of its own for as long as the object lives: the
// thread connects, and after every failure (the broker down or gone, a login refused, a TLS
// handshake that fails) tries again after a delay that doubles from FIRST_RECONNECT_DELAY_S up to
// LONGEST_RECONNECT_DELAY_S. The calls here never wait on the network. What is published while
// there is no connection is dropped, so nothing piles up.
class MqttConnection : public QObject {
    Q_OBJECT
public:
    static constexpr int KEEPALIVE_S = 30;
    static constexpr int FIRST_RECONNECT_DELAY_S = 1;
    static constexpr int LONGEST_RECONNECT_DELAY_S = 30;

    // A message the broker keeps for its topic.
    struct Retained {
        QString topic;
        QByteArray payload;
    };
    // Runs on the connection's thread whenever the broker has taken the connection, before
    // anything else is sent on it.
    using Greeting = std::function<void()>;

    // The will is what the broker publishes when the connection ends without a goodbye; there is
    // none when its topic is empty.
    MqttConnection(const BrokerConfig& broker, const QString& clientId, const Retained& will = {},
                   Greeting greeting = {}, QObject* parent = nullptr);
    // Sends what was published and a goodbye, then ends the thread.
    ~MqttConnection() override;
    MqttConnection(const MqttConnection&) = delete;
    MqttConnection& operator=(const MqttConnection&) = delete;

    // Sets the client up and starts its thread. False, with the reason, when the client cannot be
    // set up.
    bool start(QString* error);

    // Retained, at most once.
    void publish(const QString& topic, const QByteArray& payload);
    // Subscribes to the topic on every connection from now on; each message comes by
    // messageReceived(). Before start().
    void subscribe(const QString& topic) { subscriptions.append(topic.toUtf8()); }
    bool isConnected() const { return linkUp; }

signals:
    // The connection came or went: once per change, not per attempt, with the line to log.
    void linkChanged(bool connected, const QString& line);
    // A message on a topic subscribed to, delivered on the object's thread.
    void messageReceived(const QString& topic, const QByteArray& payload);

private:
    static void onConnect(struct mosquitto* client, void* self, int result);
    static void onMessage(struct mosquitto* client, void* self, const struct mosquitto_message* message);
    static void onLog(struct mosquitto* client, void* self, int level, const char* text);
    bool setUp(QString* error);
    void keepConnected();
    bool stopRequested();
    bool waitBeforeRetrying();
    void connected();
    void disconnected(const QString& reason);
    QString failureReason(int result, int systemError);
    QString tlsFailure(const QString& reason) const;
    void report(bool isUp, const QString& reason);
    QString brokerName() const;

    const BrokerConfig broker;
    const QString clientId;
    const Retained will;
    const Greeting greeting;
    QList<QByteArray> subscriptions;
    struct mosquitto* client = nullptr;
    std::thread thread;
    std::atomic<bool> linkUp{false};
    // Shared with the connection's thread: the request to stop, and what the client library said
    // went wrong in the attempt under way.
    std::mutex guard;
    std::condition_variable stopSignal;
    bool stopping = false;
    QString libraryError;
    // The connection's thread alone.
    int reconnectDelayS = FIRST_RECONNECT_DELAY_S;
    QString refusal; // the broker's answer when it refused the last attempt
    // The Qt thread's view of the link, for one line per change.
    std::optional<bool> reported;
    bool everConnected = false;
};
