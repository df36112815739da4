/*
 * Gathers the replies of one read cycle into a single state and turns it into JSON. take decodes a
 * reply by its command and notes its arrival, missing names what did not come, and toJson joins
 * the decoded values with the EEPROM image, which supplies the series cell count. Values that did
 * not arrive keep their initial state, so missing should be asked before the JSON is relied on.
 */
#include "cli/live_snapshot.h"

#include "link/protocol.h"
#include "monitor/cell_summary.h"
#include "monitor/flag_table.h"
#include "monitor/read_cycle.h"
#include "monitor/value_text.h"

#include <QJsonArray>

namespace {

// The live replies of a read cycle, besides its EEPROM blocks.
constexpr uint8_t LIVE_REPLIES[] = {
    CMD_READ_VOL_1_12, CMD_READ_VOL_13_24,  CMD_READ_VOL_25_32, CMD_READ_CAPACITOR, CMD_READ_VERSION,
    CMD_READ_ZH_IC,    CMD_READ_CURRENT_BA, CMD_BALANCE_SWITCH, CMD_HEAT_SWITCH,
};

// Pairs a flag byte's index in the pack state with its JSON key; flagsJson walks this table, so a
// row added here appears in the output.
const struct {
    livedata::FlagByte byte;
    const char* key;
} FLAG_KEYS[] = {
    {livedata::CHARGE_PROTECTION, "chargeProtection"},
    {livedata::DISCHARGE_PROTECTION, "dischargeProtection"},
    {livedata::CHARGE_WARNING, "chargeWarning"},
    {livedata::DISCHARGE_WARNING, "dischargeWarning"},
};

} // namespace

void LiveSnapshot::take(uint8_t cmd, const uint8_t* reply) {
    switch (cmd) {
    case CMD_READ_VOL_1_12:
        livedata::decodeVol1_12(reply).storeInto(cells);
        break;
    case CMD_READ_VOL_13_24:
        livedata::decodeVol13_24(reply).storeInto(cells);
        break;
    // This reply brings the balancing mask along with its voltages; toJson uses the mask to mark
    // the cells being balanced.
    case CMD_READ_VOL_25_32: {
        const livedata::HighCellBlock block = livedata::decodeVol25_32(reply);
        block.cells.storeInto(cells);
        balanceMask = block.balanceMask;
        break;
    }
    case CMD_READ_ZH_IC:
        chip = livedata::decodeZhIc(reply);
        break;
    case CMD_READ_VERSION:
        version = livedata::decodeVersion(reply);
        break;
    case CMD_READ_CURRENT_BA:
        pack = livedata::decodeCurrentBa(reply);
        break;
    case CMD_READ_CAPACITOR:
        design = livedata::decodeCapacitor(reply);
        break;
    case CMD_BALANCE_SWITCH:
        balancing = livedata::decodeSwitchState(reply);
        break;
    case CMD_HEAT_SWITCH:
        heating = livedata::decodeSwitchState(reply);
        break;
    case CMD_READ_EEPROM:
        // Counted because a cycle brings several blocks under one command, which the set below
        // would hold just once. The bytes are not kept here: toJson gets the image from its
        // caller.
        ++eepromBlocks;
        break;
    default:
        // Returns instead of breaking, so an unknown command does not enter answered.
        return;
    }
    answered.insert(cmd);
}

QStringList LiveSnapshot::missing() const {
    QStringList names;
    // The command is named once, whether one block or all of them are absent.
    if (eepromBlocks < static_cast<int>(eeprommap::READ_CYCLE_BLOCKS.size()))
        names << QLatin1String(protocol::commandName(CMD_READ_EEPROM));
    for (uint8_t cmd : LIVE_REPLIES) {
        if (!answered.contains(cmd))
            names << QLatin1String(protocol::commandName(cmd));
    }
    return names;
}

QJsonObject LiveSnapshot::toJson(const uint8_t* eepromImage) const {
    // The same n goes to the summary and the table, so highest, lowest and the cell list cover the
    // same cells.
    const int n = cellsummary::shownCellCount(cellsummary::seriesCellCount(eepromImage));
    const cellsummary::Summary summary = cellsummary::summarize(cells, n);
    QJsonArray cellArray;
    for (const cellsummary::TableRow& row : cellsummary::tableRows(cells, n, summary, balanceMask))
        cellArray.append(
            QJsonObject{{"cell", row.number}, {"mV", row.millivolts}, {"balancing", row.balancing}});
    QJsonArray temperatures;
    // The signed type keeps degrees below zero negative: a byte 0xF6 comes out as -10.
    for (int8_t degrees : chip.temperatures)
        temperatures.append(degrees);

    // The casts to qint64 settle the overload: an unsigned 32-bit value would be ambiguous between
    // QJsonValue's int, qint64 and double constructors.
    return QJsonObject{
        {"cells", cellArray},
        {"highestMv", summary.highest},
        {"lowestMv", summary.lowest},
        {"differenceMv", summary.difference()},
        {"temperaturesC", temperatures},
        {"currentMa", pack.currentMilliamps},
        {"packMv", static_cast<qint64>(pack.packMillivolts)},
        {"soc", pack.soc},
        {"remainingMah", static_cast<qint64>(pack.remainingMah)},
        {"designCapacityMah", static_cast<qint64>(design.designCapacityMah)},
        {"designMv", static_cast<qint64>(design.designMillivolts)},
        {"cycleCount", design.cycleCount},
        {"date", valuetext::date(design.manufactured)},
        {"version", version},
        {"flags", flagsJson()},
        {"heatingOn", heating},
        {"balancingOn", balancing},
    };
}

QJsonObject LiveSnapshot::flagsJson() const {
    QJsonObject flags;
    for (const auto& flagByte : FLAG_KEYS) {
        const uint8_t value = pack.flags[flagByte.byte];
        QJsonArray names;
        for (const flagtable::FlagEntry& entry : flagtable::setFlags(flagByte.byte, value))
            names.append(flagtable::text(entry));
        // The raw byte goes out beside the names, so the exact bits can still be read from the
        // output.
        flags.insert(QLatin1String(flagByte.key), QJsonObject{{"byte", value}, {"set", names}});
    }
    return flags;
}
