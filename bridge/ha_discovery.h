#pragma once

#include "bridge/bridge_config.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>

// Home Assistant's MQTT discovery of one board: a device with its sensors and the binary sensors
// of its protection flags, each reading its value from the board's state JSON.
namespace hadiscovery {

// What the device says about the board.
struct BoardDescription {
    QString id;
    QString serialNumber; // empty when the image holds none that names the board
    QString manufacturer; // likewise
    QString version;
    int cellCount = 0;
};

// The board as its parameter image and version reply describe it.
BoardDescription describe(const QString& id, const uint8_t* image, const QString& version);

// One retained message.
struct Message {
    QString topic;
    QByteArray payload;
};

// Every discovery message of the board, under broker.discoveryPrefix.
QList<Message> messages(const BoardDescription& board, const BrokerConfig& broker);

} // namespace hadiscovery
