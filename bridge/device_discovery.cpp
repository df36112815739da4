/*
 * Builds the single discovery message that announces a whole board to Home Assistant. The
 * components come ready made from hadiscovery, are keyed by their ids and joined with the device,
 * the origin and the shared options. The entity form of discovery takes its shared options from
 * here too, so both forms point at the same state and availability topics.
 */
#include "bridge/device_discovery.h"

#include "bridge/board_topics.h"

#include <QJsonDocument>

namespace devicediscovery {

QString topic(const hadiscovery::BoardDescription& board, const BrokerConfig& broker) {
    return QStringLiteral("%1/device/%2/config").arg(broker.discoveryPrefix, hadiscovery::nodeId(board.id));
}

// The platform of each component is its "p"; the shared options stand beside "dev", "o" and "cmps",
// where every component takes them.
hadiscovery::Message message(const hadiscovery::BoardDescription& board, const BrokerConfig& broker) {
    QJsonObject components;
    for (const hadiscovery::Component& component : hadiscovery::components(board)) {
        QJsonObject config = component.config;
        // Component keeps its platform beside its config, so it has to be added to this copy. Ids
        // must differ within a board, as a second insert under one id replaces the first.
        config.insert("p", component.platform);
        components.insert(component.id, config);
    }
    QJsonObject payload = sharedOptions(board, broker);
    payload.insert("dev", hadiscovery::device(board));
    payload.insert("o", origin());
    payload.insert("cmps", components);
    return {topic(board, broker), QJsonDocument(payload).toJson(QJsonDocument::Compact)};
}

QJsonObject sharedOptions(const hadiscovery::BoardDescription& board, const BrokerConfig& broker) {
    return {
        {"state_topic", boardtopics::state(broker.topicPrefix, board.id)},
        {"availability_topic", boardtopics::availability(broker.topicPrefix, board.id)},
        {"payload_available", boardtopics::ONLINE},
        {"payload_not_available", boardtopics::OFFLINE},
    };
}

QJsonObject origin() {
    // Both macros must be string literals, since QStringLiteral works on nothing else.
    return {
        {"name", "kelvane"},
        {"sw", QStringLiteral(KELVANE_VERSION)},
        {"url", QStringLiteral(KELVANE_HOMEPAGE)},
    };
}

} // namespace devicediscovery
