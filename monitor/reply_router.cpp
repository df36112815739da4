/*
 * Dispatches a reply to the one handler that matches its command code, and reports whether there
 * was one.
 */
#include "monitor/reply_router.h"

#include "link/protocol.h"

bool routeReply(const Reply& reply, ReplyRoutes& routes) {
    const uint8_t* bytes = reply.data();
    switch (reply.command) {
    case CMD_READ_VOL_1_12:
        routes.vol1_12(bytes);
        return true;
    case CMD_READ_VOL_13_24:
        routes.vol13_24(bytes);
        return true;
    case CMD_READ_VOL_25_32:
        routes.vol25_32(bytes);
        return true;
    case CMD_READ_ZH_IC:
        routes.zhIc(bytes);
        return true;
    case CMD_READ_VERSION:
        routes.version(bytes);
        return true;
    case CMD_READ_CURRENT_BA:
        routes.currentBa(bytes);
        return true;
    case CMD_READ_CAPACITOR:
        routes.capacitor(bytes);
        return true;
    // The switch handlers get the whole frame because decodeSwitchState skips the header itself;
    // passing the data bytes would make it test the wrong byte.
    case CMD_BALANCE_SWITCH:
        routes.switchReply(recordcells::Switch::Balancing, reply.frameBytes());
        return true;
    case CMD_HEAT_SWITCH:
        routes.switchReply(recordcells::Switch::Heating, reply.frameBytes());
        return true;
    case CMD_READ_EEPROM:
        routes.eepromBlock();
        return true;
    case CMD_WRITE_EEPROM:
        routes.eepromWritten();
        return true;
    // Unrouted commands call no handler, and the result lets LiveSnapshot::take avoid marking them
    // as answered.
    default:
        return false;
    }
}
