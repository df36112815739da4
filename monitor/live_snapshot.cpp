/*
 * Collects decoded board replies into one set of live values and reports them as JSON. Each reply
 * goes through the router, which calls back the private override for its command; that override
 * decodes the bytes into a member and replaces the earlier value. The set of answered commands and
 * the EEPROM block count then tell which parts of a read cycle are outstanding. The JSON is built
 * from whatever the members hold, so values without a reply appear as their zero, empty or off
 * defaults.
 */
#include "monitor/live_snapshot.h"

#include "link/protocol.h"
#include "monitor/cell_summary.h"
#include "monitor/flag_table.h"
#include "monitor/read_cycle.h"
#include "monitor/reply_router.h"
#include "monitor/value_text.h"

#include <QJsonArray>

namespace {

// The live replies of a read cycle, besides its EEPROM blocks.
constexpr uint8_t LIVE_REPLIES[] = {
    CMD_READ_VOL_1_12, CMD_READ_VOL_13_24,  CMD_READ_VOL_25_32, CMD_READ_CAPACITOR, CMD_READ_VERSION,
    CMD_READ_ZH_IC,    CMD_READ_CURRENT_BA, CMD_BALANCE_SWITCH, CMD_HEAT_SWITCH,
};

// The enum value indexes both the pack's flag bytes and the flag table, so each key stays tied to
// its byte whatever the order of these rows.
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

void LiveSnapshot::take(const Reply& reply) {
    // The override has already run when the command is recorded, so an answered command has its
    // value in place. A repeated reply leaves the set as it was.
    if (routeReply(reply, *this))
        answered.insert(reply.command);
}

void LiveSnapshot::vol1_12(const uint8_t* data) {
    blocks[0] = livedata::decodeVol1_12(data);
    blocks[0].storeInto(cells);
}

void LiveSnapshot::vol13_24(const uint8_t* data) {
    blocks[1] = livedata::decodeVol13_24(data);
    blocks[1].storeInto(cells);
}

void LiveSnapshot::vol25_32(const uint8_t* data) {
    const livedata::HighCellBlock block = livedata::decodeVol25_32(data);
    blocks[2] = block.cells;
    blocks[2].storeInto(cells);
    // One bit per cell, separate from the on/off state that the balancing switch reply sets.
    balanceMask = block.balanceMask;
}

void LiveSnapshot::zhIc(const uint8_t* data) {
    chip = livedata::decodeZhIc(data);
}

void LiveSnapshot::version(const uint8_t* data) {
    versionText = livedata::decodeVersion(data);
}

void LiveSnapshot::currentBa(const uint8_t* data) {
    pack = livedata::decodeCurrentBa(data);
}

void LiveSnapshot::capacitor(const uint8_t* data) {
    design = livedata::decodeCapacitor(data);
}

void LiveSnapshot::switchReply(recordcells::Switch which, const uint8_t* frame) {
    (which == recordcells::Switch::Heating ? heating : balancing) = livedata::decodeSwitchState(frame);
}

void LiveSnapshot::eepromBlock() {
    // Only arrivals are counted; the bytes themselves reach toJson through its image argument.
    ++eepromBlocks;
}

QStringList LiveSnapshot::missing() const {
    QStringList names;
    // All blocks share one command code, so the answered set cannot show how many came. With 11
    // blocks in the cycle, a count of 10 still lists the command, once.
    if (eepromBlocks < static_cast<int>(eeprommap::READ_CYCLE_BLOCKS.size()))
        names << QLatin1String(protocol::commandName(CMD_READ_EEPROM));
    for (uint8_t cmd : LIVE_REPLIES) {
        if (!answered.contains(cmd))
            names << QLatin1String(protocol::commandName(cmd));
    }
    return names;
}

QJsonObject LiveSnapshot::toJson(const uint8_t* eepromImage) const {
    // The same n limits the summary and the rows, so highest, lowest and difference describe the
    // cells listed.
    const int n = cellsummary::shownCellCount(cellsummary::seriesCellCount(eepromImage));
    const cellsummary::Summary summary = cellsummary::summarize(cells, n);
    QJsonArray cellArray;
    for (const cellsummary::TableRow& row : cellsummary::tableRows(cells, n, summary, balanceMask))
        cellArray.append(
            QJsonObject{{"cell", row.number}, {"mV", row.millivolts}, {"balancing", row.balancing}});
    QJsonArray temperatures;
    for (int8_t degrees : chip.temperatures)
        temperatures.append(degrees);

    // The unsigned 32-bit values are cast because QJsonValue has no constructor for them and the
    // conversion would be ambiguous; narrower ones promote to int.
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
        {"version", versionText},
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
        // Keeps the raw number beside the texts of its set bits: a byte of 0x05 gives "byte": 5.
        flags.insert(QLatin1String(flagByte.key), QJsonObject{{"byte", value}, {"set", names}});
    }
    return flags;
}
