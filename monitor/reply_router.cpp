#include "monitor/reply_router.h"

#include "link/protocol.h"

bool routeReply(uint8_t cmd, const void* pBuf, ReplyRoutes& routes) {
    const auto* bytes = static_cast<const uint8_t*>(pBuf);
    switch (cmd) {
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
    case CMD_BALANCE_SWITCH:
        routes.switchReply(recordcells::Switch::Balancing, bytes);
        return true;
    case CMD_HEAT_SWITCH:
        routes.switchReply(recordcells::Switch::Heating, bytes);
        return true;
    case CMD_READ_EEPROM:
        routes.eepromBlock();
        return true;
    case CMD_WRITE_EEPROM:
        routes.eepromWritten();
        return true;
    default:
        return false;
    }
}
