#pragma once

#include "bridge/problem_text.h"
#include "link/protocol.h"
#include "link/reply.h"
#include "monitor/cell_summary.h"
#include "monitor/live_snapshot.h"
#include "sim/board_model.h"
#include "sim/bus_board.h"

#include <QJsonObject>

// A simulated board of a bus, as the bridge's poller meets it.
inline void makeBusBoard(BoardModel& model, uint8_t address) {
    uint8_t image[protocol::EEPROM_SIZE];
    std::copy_n(model.eeprom(), protocol::EEPROM_SIZE, image);
    busboard::personalise(address, image);
    model.loadImage(image);
    model.setAddress(address);
}

// The board's live values, decoded from the replies of its live reads.
inline LiveSnapshot snapshotOf(BoardModel& model) {
    LiveSnapshot snapshot;
    for (uint8_t command : {CMD_READ_VOL_1_12, CMD_READ_VOL_13_24, CMD_READ_VOL_25_32, CMD_READ_ZH_IC,
                            CMD_READ_VERSION, CMD_READ_CURRENT_BA, CMD_READ_CAPACITOR}) {
        const QByteArray request = protocol::buildFrame(model.address(), command, QByteArray(1, '\0'));
        const QByteArray reply = model.receive(request).first().reply;
        snapshot.take(Reply::fromFrame(reply));
    }
    return snapshot;
}

// The board's state as `kelvane-cli read` prints it, from the replies of its live reads.
inline QJsonObject stateOf(BoardModel& model) {
    return snapshotOf(model).toJson(model.eeprom());
}

// The state the bridge publishes of the board: with the health given and its protections.
inline QJsonObject bridgeStateOf(BoardModel& model, const QJsonObject& health) {
    const LiveSnapshot snapshot = snapshotOf(model);
    QJsonObject state = snapshot.toJson(model.eeprom());
    state.insert("health", health);
    const int cells = cellsummary::shownCellCount(cellsummary::seriesCellCount(model.eeprom()));
    state.insert("protection", problemtext::toJson(snapshot.packState(), snapshot.cellVoltages(), cells));
    return state;
}
