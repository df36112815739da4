#include "bridge/mqtt_connection.h"

#include <QMetaObject>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <mosquitto.h>

namespace {

constexpr int QOS_AT_MOST_ONCE = 0;
constexpr int QOS_AT_LEAST_ONCE = 1;
constexpr bool RETAINED = true;
// The longest the thread sleeps in the client library between two looks at the connection.
constexpr int LOOP_TIMEOUT_MS = 1000;
constexpr int PACKETS_PER_LOOP = 1;
// The TLS library's errors come through the client library's log as "OpenSSL Error[0]:
// error:0A000086:SSL routines::certificate verify failed".
const char TLS_LIBRARY_ERROR[] = "OpenSSL Error";

void initialiseLibraryOnce() {
    static const int initialised = mosquitto_lib_init();
    Q_UNUSED(initialised)
}

QString errorText(int result) {
    return QString::fromLocal8Bit(mosquitto_strerror(result));
}

} // namespace

MqttConnection::MqttConnection(const BrokerConfig& broker, const QString& clientId, const Retained& will,
                               Greeting greeting, QObject* parent)
    : QObject(parent), broker(broker), clientId(clientId), will(will), greeting(std::move(greeting)) {}

MqttConnection::~MqttConnection() {
    if (thread.joinable()) {
        {
            const std::lock_guard<std::mutex> lock(guard);
            stopping = true;
        }
        stopSignal.notify_all();
        mosquitto_disconnect(client);
        thread.join();
    }
    if (client)
        mosquitto_destroy(client);
}

bool MqttConnection::start(QString* error) {
    initialiseLibraryOnce();
    client = mosquitto_new(clientId.toUtf8().constData(), true, this);
    if (!client) {
        *error = QStringLiteral("cannot create the MQTT client %1").arg(clientId);
        return false;
    }
    if (!setUp(error))
        return false;
    thread = std::thread(&MqttConnection::keepConnected, this);
    return true;
}

bool MqttConnection::setUp(QString* error) {
    const QByteArray willTopic = will.topic.toUtf8();
    const QByteArray user = broker.user.toUtf8();
    const QByteArray password = broker.password.toUtf8();
    const QByteArray caFile = broker.caFile.toLocal8Bit();
    // The client's calls come from the Qt thread while this object's thread runs its loop.
    int result = mosquitto_threaded_set(client, true);
    if (result == MOSQ_ERR_SUCCESS && !willTopic.isEmpty())
        result = mosquitto_will_set(client, willTopic.constData(), will.payload.size(),
                                    will.payload.constData(), QOS_AT_LEAST_ONCE, RETAINED);
    if (result == MOSQ_ERR_SUCCESS && !user.isEmpty())
        result = mosquitto_username_pw_set(client, user.constData(),
                                           password.isEmpty() ? nullptr : password.constData());
    if (result == MOSQ_ERR_SUCCESS && !caFile.isEmpty())
        result = mosquitto_tls_set(client, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
    if (result != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("cannot set up the MQTT client %1: %2").arg(clientId, errorText(result));
        return false;
    }
    mosquitto_connect_callback_set(client, &MqttConnection::onConnect);
    mosquitto_message_callback_set(client, &MqttConnection::onMessage);
    mosquitto_log_callback_set(client, &MqttConnection::onLog);
    return true;
}

// The connection's thread. The client library's own thread would end for good on a failure it
// counts as fatal (a TLS handshake, a host name it cannot resolve); this one tries again. It
// connects waiting for the broker's answer: with TLS, a connection begun without waiting that the
// broker refuses is taken by the client library for one still under way until the keepalive runs
// out.
void MqttConnection::keepConnected() {
    int result = mosquitto_connect(client, broker.host.toUtf8().constData(), broker.port, KEEPALIVE_S);
    for (;;) {
        // Once asked to stop, a connection runs on until the goodbye has been written.
        while (result == MOSQ_ERR_SUCCESS && !(stopRequested() && !linkUp))
            result = mosquitto_loop(client, LOOP_TIMEOUT_MS, PACKETS_PER_LOOP);
        const int systemError = errno;
        if (stopRequested())
            return;
        disconnected(failureReason(result, systemError));
        if (!waitBeforeRetrying())
            return;
        result = mosquitto_reconnect(client);
    }
}

bool MqttConnection::stopRequested() {
    const std::lock_guard<std::mutex> lock(guard);
    return stopping;
}

// False when asked to stop meanwhile.
bool MqttConnection::waitBeforeRetrying() {
    std::unique_lock<std::mutex> lock(guard);
    const bool stopped =
        stopSignal.wait_for(lock, std::chrono::seconds(reconnectDelayS), [this] { return stopping; });
    reconnectDelayS = std::min(reconnectDelayS * 2, LONGEST_RECONNECT_DELAY_S);
    return !stopped;
}

// On the connection's thread.
void MqttConnection::onConnect(struct mosquitto*, void* self, int result) {
    auto* connection = static_cast<MqttConnection*>(self);
    if (result == 0)
        connection->connected();
    else
        connection->refusal = QString::fromLocal8Bit(mosquitto_connack_string(result));
}

// On the connection's thread.
void MqttConnection::onMessage(struct mosquitto*, void* self, const struct mosquitto_message* message) {
    auto* connection = static_cast<MqttConnection*>(self);
    const QString topic = QString::fromUtf8(message->topic);
    const QByteArray payload(static_cast<const char*>(message->payload), message->payloadlen);
    QMetaObject::invokeMethod(
        connection, [connection, topic, payload] { emit connection->messageReceived(topic, payload); },
        Qt::QueuedConnection);
}

// On whichever thread called into the client library.
void MqttConnection::onLog(struct mosquitto*, void* self, int level, const char* text) {
    if (level != MOSQ_LOG_ERR)
        return;
    auto* connection = static_cast<MqttConnection*>(self);
    const std::lock_guard<std::mutex> lock(connection->guard);
    if (connection->libraryError.isEmpty())
        connection->libraryError = QString::fromLocal8Bit(text);
}

void MqttConnection::connected() {
    linkUp = true;
    reconnectDelayS = FIRST_RECONNECT_DELAY_S;
    {
        const std::lock_guard<std::mutex> lock(guard);
        libraryError.clear();
    }
    for (const QByteArray& topic : subscriptions)
        mosquitto_subscribe(client, nullptr, topic.constData(), QOS_AT_MOST_ONCE);
    if (greeting)
        greeting();
    QMetaObject::invokeMethod(
        this, [this] { report(true, QString()); }, Qt::QueuedConnection);
}

void MqttConnection::disconnected(const QString& reason) {
    linkUp = false;
    QMetaObject::invokeMethod(
        this, [this, reason] { report(false, reason); }, Qt::QueuedConnection);
}

// What ended the attempt or the connection, from the broker's refusal, the TLS library's error or
// the client library's result.
QString MqttConnection::failureReason(int result, int systemError) {
    QString logged;
    {
        const std::lock_guard<std::mutex> lock(guard);
        logged = std::exchange(libraryError, QString());
    }
    if (!refusal.isEmpty())
        return std::exchange(refusal, QString());
    if (result == MOSQ_ERR_TLS && logged.startsWith(QLatin1String(TLS_LIBRARY_ERROR)))
        return tlsFailure(logged.section(QLatin1Char(':'), -1).trimmed());
    if (result == MOSQ_ERR_TLS || result == MOSQ_ERR_ERRNO)
        return QString::fromLocal8Bit(std::strerror(systemError));
    if (result == MOSQ_ERR_KEEPALIVE)
        return QStringLiteral("no answer within %1 seconds").arg(KEEPALIVE_S);
    return errorText(result);
}

QString MqttConnection::tlsFailure(const QString& reason) const {
    return QStringLiteral(
               "TLS handshake failed (%1): the broker's certificate must be signed by the authority "
               "in %2 and name %3, and the broker must speak TLS on port %4")
        .arg(reason, broker.caFile, broker.host)
        .arg(broker.port);
}

void MqttConnection::report(bool isUp, const QString& reason) {
    if (reported == isUp)
        return;
    reported = isUp;
    QString line;
    if (isUp)
        line = QStringLiteral("connected to broker %1").arg(brokerName());
    else if (everConnected)
        line = QStringLiteral("lost the broker %1: %2").arg(brokerName(), reason);
    else
        line = QStringLiteral("cannot reach the broker %1: %2").arg(brokerName(), reason);
    everConnected = everConnected || isUp;
    emit linkChanged(isUp, line);
}

QString MqttConnection::brokerName() const {
    return QStringLiteral("%1:%2").arg(broker.host).arg(broker.port);
}

void MqttConnection::publish(const QString& topic, const QByteArray& payload) {
    if (!linkUp)
        return;
    const QByteArray name = topic.toUtf8();
    mosquitto_publish(client, nullptr, name.constData(), payload.size(), payload.constData(),
                      QOS_AT_MOST_ONCE, RETAINED);
}
