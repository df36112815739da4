#pragma once

#include "bridge/bridge_config.h"

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>
#include <cstdint>

// Home Assistant's MQTT discovery of one board: a device with its sensors, its protection problem
// sensors and the binary sensors of its protection flags, each reading its value from the board's
// state JSON. Announced as one config of the whole device, or as one config per entity for Home
// Assistant before 2024.11 (broker.discovery).
namespace hadiscovery {

// What the device says about the board.
struct BoardDescription {
    QString id;
    QString serialNumber; // empty when the image holds none that names the board
    QString manufacturer; // likewise
    QString version;
    int cellCount = 0;
    // Seconds after its last state that an entity counts as unavailable; 0: never.
    int expireAfterS = 0;
};

// The board as its parameter image and version reply describe it.
BoardDescription describe(const QString& id, const uint8_t* image, const QString& version);

// How long a board's states stay current: three poll intervals, and the timeouts of a failing batch
// for every board of its line, which the line's round waits out before the board is read again.
int expirySeconds(int pollSeconds, int boardsOnLine);

// One entity: its id among the board's components, its platform (sensor, binary_sensor) and its
// configuration without the topics and the device.
struct Component {
    QString id;
    QString platform;
    QJsonObject config;
};

QList<Component> components(const BoardDescription& board);

// One retained message.
struct Message {
    QString topic;
    QByteArray payload;
};

// The board's discovery in the broker's mode, and the topics of the other mode, to be cleared so
// that no entity is announced twice. The other mode's topics are those of every cell a board can
// have, as the board may have had more before.
struct Announcement {
    QList<Message> messages;
    QStringList cleared;
};
Announcement announce(const BoardDescription& board, const BrokerConfig& broker);

// One message per entity, each with the device and the topics:
// <discovery prefix>/<platform>/<node>/<component id>/config.
QList<Message> entityMessages(const BoardDescription& board, const BrokerConfig& broker);

// The node of the board's topics: kelvane_ and the board id with letters, digits and - kept, _
// written __ and every other byte _ and two hexadecimal digits, so that two ids never share one.
QString nodeId(const QString& boardId);
// The device as Home Assistant lists it.
QJsonObject device(const BoardDescription& board);

} // namespace hadiscovery
