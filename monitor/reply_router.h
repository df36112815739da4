#pragma once

#include "link/reply.h"
#include "monitor/record_cells.h"

#include <cstdint>

// What to do with each kind of reply the board sends; routeReply sends each where it belongs by its
// command code. Pointers are into the reply: its data bytes, or the whole frame for the two switch
// replies.
class ReplyRoutes {
public:
    virtual ~ReplyRoutes() = default;

    virtual void vol1_12(const uint8_t* data) = 0;
    virtual void vol13_24(const uint8_t* data) = 0;
    virtual void vol25_32(const uint8_t* data) = 0;
    virtual void zhIc(const uint8_t* data) = 0;
    virtual void version(const uint8_t* data) = 0;
    virtual void currentBa(const uint8_t* data) = 0;
    virtual void capacitor(const uint8_t* data) = 0;
    virtual void switchReply(recordcells::Switch which, const uint8_t* frame) = 0;
    // The session's image has already taken the block.
    virtual void eepromBlock() {}
    virtual void eepromWritten() {}
};

// False for a command that has no route (the firmware transfer's replies).
bool routeReply(const Reply& reply, ReplyRoutes& routes);
