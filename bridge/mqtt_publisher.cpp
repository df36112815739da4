#include "bridge/mqtt_publisher.h"

#include "bridge/board_identity.h"
#include "bridge/board_topics.h"

MqttPublisher::MqttPublisher(const BrokerConfig& broker, const QString& boardId, QObject* parent)
    : QObject(parent), broker(broker), id(boardId),
      connection(broker, boardidentity::clientId(broker.clientId, boardId),
                 {availabilityTopic(), boardtopics::OFFLINE}, [this] { publishAll(); }) {
    connect(&connection, &MqttConnection::linkChanged, this, &MqttPublisher::linkChanged);
}

MqttPublisher::~MqttPublisher() {
    setOnline(false);
}

bool MqttPublisher::start(QString* error) {
    return connection.start(error);
}

QString MqttPublisher::availabilityTopic() const {
    return boardtopics::availability(broker.topicPrefix, id);
}

// A topic the board's discovery no longer has (a cell the pack lost) or one of the other discovery
// mode is cleared with an empty retained message, so that Home Assistant drops its entity; again
// after every connection. The cleared topics go first: an entity announced in both modes at once
// would be one too many.
void MqttPublisher::setDiscovery(const hadiscovery::Announcement& announcement) {
    const std::lock_guard<std::mutex> lock(guard);
    QSet<QString> topics;
    for (const hadiscovery::Message& message : announcement.messages)
        topics.insert(message.topic);
    for (const hadiscovery::Message& old : discovery)
        if (!topics.contains(old.topic))
            withdrawn.insert(old.topic);
    for (const QString& topic : announcement.cleared)
        withdrawn.insert(topic);
    withdrawn.subtract(topics);
    discovery = announcement.messages;
    publishDiscovery();
}

void MqttPublisher::publishDiscovery() {
    for (const QString& topic : withdrawn)
        connection.publish(topic, QByteArray());
    for (const hadiscovery::Message& message : discovery)
        connection.publish(message.topic, message.payload);
}

void MqttPublisher::publishState(const QByteArray& json) {
    const std::lock_guard<std::mutex> lock(guard);
    latestState = json;
    connection.publish(boardtopics::state(broker.topicPrefix, id), latestState);
}

void MqttPublisher::setOnline(bool isOnline) {
    const std::lock_guard<std::mutex> lock(guard);
    online = isOnline;
    connection.publish(availabilityTopic(), online ? boardtopics::ONLINE : boardtopics::OFFLINE);
}

void MqttPublisher::publishAll() {
    const std::lock_guard<std::mutex> lock(guard);
    connection.publish(availabilityTopic(), online ? boardtopics::ONLINE : boardtopics::OFFLINE);
    publishDiscovery();
    if (!latestState.isEmpty())
        connection.publish(boardtopics::state(broker.topicPrefix, id), latestState);
}
