#pragma once

#include "bridge/bridge_config.h"

// What a bridge is configured with to publish to the test's broker on this port of 127.0.0.1.
inline BrokerConfig brokerAt(int port) {
    BrokerConfig broker;
    broker.port = port;
    return broker;
}
