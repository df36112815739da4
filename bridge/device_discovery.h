#pragma once

#include "bridge/bridge_config.h"
#include "bridge/ha_discovery.h"

#include <QJsonObject>
#include <QString>

// Home Assistant's discovery of a whole board in one retained config (Home Assistant 2024.11 and
// later): the device, the origin (this program, its version and its address) and every component
// keyed by its id, with the options they share (the state and availability topics) once.
namespace devicediscovery {

// <discovery prefix>/device/<node>/config
QString topic(const hadiscovery::BoardDescription& board, const BrokerConfig& broker);
hadiscovery::Message message(const hadiscovery::BoardDescription& board, const BrokerConfig& broker);
// What every component of the board has alike: where its state and its availability are read.
QJsonObject sharedOptions(const hadiscovery::BoardDescription& board, const BrokerConfig& broker);
// This program as the origin of the discovery.
QJsonObject origin();

} // namespace devicediscovery
