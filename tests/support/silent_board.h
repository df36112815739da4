#pragma once

#include "sim/loopback_transport.h"

#include <memory>

// A loopback to a board that never answers: an open line on which only the test replies, by
// handing frames to the link itself.
inline std::unique_ptr<LoopbackTransport> silentBoard() {
    auto line = std::make_unique<LoopbackTransport>();
    FaultRule silent;
    silent.fault = Fault::Silent;
    line->addFault(silent);
    return line;
}
