#include "bridge/mqtt_publisher.h"

#include "bridge/board_topics.h"

#include <QMetaObject>
#include <mosquitto.h>

namespace {

constexpr int QOS_AT_MOST_ONCE = 0;
constexpr int QOS_AT_LEAST_ONCE = 1;
constexpr bool RETAINED = true;

void initialiseLibraryOnce() {
    static const int initialised = mosquitto_lib_init();
    Q_UNUSED(initialised)
}

QString errorText(int result) {
    return QString::fromLocal8Bit(mosquitto_strerror(result));
}

} // namespace

MqttPublisher::MqttPublisher(const BrokerConfig& broker, const QString& boardId, QObject* parent)
    : QObject(parent), broker(broker), id(boardId) {}

MqttPublisher::~MqttPublisher() {
    if (!client)
        return;
    setOnline(false);
    mosquitto_disconnect(client);
    mosquitto_loop_stop(client, false);
    mosquitto_destroy(client);
}

bool MqttPublisher::start(QString* error) {
    initialiseLibraryOnce();
    const QByteArray clientId = (broker.clientId + QLatin1Char('-') + id).toUtf8();
    client = mosquitto_new(clientId.constData(), true, this);
    if (!client) {
        *error = QStringLiteral("cannot create the MQTT client of %1").arg(id);
        return false;
    }
    if (!setUp(error))
        return false;
    // The thread first: a first connection refused before it runs is never tried again, while
    // with it running the attempt does not block and is retried like any lost connection.
    const int started = mosquitto_loop_start(client);
    if (started != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("cannot start the MQTT client of %1: %2").arg(id, errorText(started));
        return false;
    }
    const int result =
        mosquitto_connect_async(client, broker.host.toUtf8().constData(), broker.port, KEEPALIVE_S);
    if (result != MOSQ_ERR_SUCCESS)
        report(false, errorText(result));
    return true;
}

bool MqttPublisher::setUp(QString* error) {
    const QByteArray willTopic = boardtopics::availability(broker.topicPrefix, id).toUtf8();
    const QByteArray user = broker.user.toUtf8();
    const QByteArray password = broker.password.toUtf8();
    const QByteArray caFile = broker.caFile.toLocal8Bit();
    int result = mosquitto_will_set(client, willTopic.constData(), int(qstrlen(boardtopics::OFFLINE)),
                                    boardtopics::OFFLINE, QOS_AT_LEAST_ONCE, RETAINED);
    if (result == MOSQ_ERR_SUCCESS && !user.isEmpty())
        result = mosquitto_username_pw_set(client, user.constData(),
                                           password.isEmpty() ? nullptr : password.constData());
    if (result == MOSQ_ERR_SUCCESS && !caFile.isEmpty())
        result = mosquitto_tls_set(client, caFile.constData(), nullptr, nullptr, nullptr, nullptr);
    if (result == MOSQ_ERR_SUCCESS)
        result =
            mosquitto_reconnect_delay_set(client, FIRST_RECONNECT_DELAY_S, LONGEST_RECONNECT_DELAY_S, true);
    if (result != MOSQ_ERR_SUCCESS) {
        *error = QStringLiteral("cannot set up the MQTT client of %1: %2").arg(id, errorText(result));
        return false;
    }
    mosquitto_connect_callback_set(client, &MqttPublisher::onConnect);
    mosquitto_disconnect_callback_set(client, &MqttPublisher::onDisconnect);
    return true;
}

// On the client's thread.
void MqttPublisher::onConnect(struct mosquitto*, void* self, int result) {
    auto* publisher = static_cast<MqttPublisher*>(self);
    if (result == 0)
        publisher->connected();
    else
        publisher->disconnected(QString::fromLocal8Bit(mosquitto_connack_string(result)));
}

// On the client's thread, also after every attempt that fails.
void MqttPublisher::onDisconnect(struct mosquitto*, void* self, int result) {
    static_cast<MqttPublisher*>(self)->disconnected(errorText(result));
}

void MqttPublisher::connected() {
    {
        const std::lock_guard<std::mutex> lock(guard);
        linkUp = true;
        publishAll();
    }
    QMetaObject::invokeMethod(
        this, [this] { report(true, QString()); }, Qt::QueuedConnection);
}

void MqttPublisher::disconnected(const QString& reason) {
    {
        const std::lock_guard<std::mutex> lock(guard);
        linkUp = false;
    }
    QMetaObject::invokeMethod(
        this, [this, reason] { report(false, reason); }, Qt::QueuedConnection);
}

void MqttPublisher::report(bool isUp, const QString& reason) {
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

QString MqttPublisher::brokerName() const {
    return QStringLiteral("%1:%2").arg(broker.host).arg(broker.port);
}

bool MqttPublisher::isConnected() const {
    const std::lock_guard<std::mutex> lock(guard);
    return linkUp;
}

void MqttPublisher::setDiscovery(const QList<hadiscovery::Message>& messages) {
    const std::lock_guard<std::mutex> lock(guard);
    discovery = messages;
    for (const hadiscovery::Message& message : discovery)
        publish(message.topic, message.payload);
}

void MqttPublisher::publishState(const QByteArray& json) {
    const std::lock_guard<std::mutex> lock(guard);
    latestState = json;
    publish(boardtopics::state(broker.topicPrefix, id), latestState);
}

void MqttPublisher::setOnline(bool isOnline) {
    const std::lock_guard<std::mutex> lock(guard);
    online = isOnline;
    publish(boardtopics::availability(broker.topicPrefix, id),
            online ? boardtopics::ONLINE : boardtopics::OFFLINE);
}

// With the guard held.
void MqttPublisher::publishAll() {
    publish(boardtopics::availability(broker.topicPrefix, id),
            online ? boardtopics::ONLINE : boardtopics::OFFLINE);
    for (const hadiscovery::Message& message : discovery)
        publish(message.topic, message.payload);
    if (!latestState.isEmpty())
        publish(boardtopics::state(broker.topicPrefix, id), latestState);
}

// With the guard held. Without a connection nothing is handed to the client, so nothing queues.
void MqttPublisher::publish(const QString& topic, const QByteArray& payload) {
    if (!linkUp)
        return;
    const QByteArray name = topic.toUtf8();
    mosquitto_publish(client, nullptr, name.constData(), payload.size(), payload.constData(),
                      QOS_AT_MOST_ONCE, RETAINED);
}
