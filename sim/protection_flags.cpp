/*
 * Turns one set of pack measurements and the thresholds in the EEPROM image into four bytes of
 * flags. evaluateFlags() first reduces the measurements to a Levels value, which the four byte
 * builders share, so they judge the same numbers. Each builder reads its own thresholds from the
 * image and ORs single bits together. Nothing is kept between calls: a bit clears as soon as its
 * condition no longer holds, without delay or hysteresis.
 */
#include "sim/protection_flags.h"

#include "link/protocol.h"
#include "sim/eeprom_layout.h"

#include <cstdlib>

namespace {

constexpr uint8_t OVER_CURRENT = 0x01;
constexpr uint8_t OVER_TEMPERATURE = 0x02;
constexpr uint8_t UNDER_TEMPERATURE = 0x04;
constexpr uint8_t CELL_LIMIT = 0x08;
constexpr uint8_t PACK_LIMIT = 0x10;
// Same value as CELL_LIMIT: that one is used in the protection bytes, this one in the warning
// bytes. Bit 0x80 likewise depends on the byte it stands in, so a constant can't simply be used in
// another builder.
constexpr uint8_t CELL_DIFFERENCE = 0x08;
constexpr uint8_t CAPACITY_LOW = 0x20;
constexpr uint8_t CELL_LOW = 0x40;
constexpr uint8_t FET_ON = 0x80;
constexpr uint8_t FULLY_CHARGED = 0x80;
constexpr uint8_t PACK_LOW = 0x80;

uint8_t flag(bool condition, uint8_t bit) {
    return condition ? bit : 0;
}

int8_t s8At(const uint8_t* e, int offset) {
    return static_cast<int8_t>(e[offset]);
}
uint16_t u16At(const uint8_t* e, int offset) {
    return protocol::readU16(e + offset);
}
uint32_t u32At(const uint8_t* e, int offset) {
    return protocol::readU32(e + offset);
}
// Accepts a limit stored with either sign: 0xFFFE7960 reads as -100000 and gives 100000. The
// absolute value is taken in 64 bits, so even the lowest int32_t value doesn't overflow.
int64_t magnitudeAt(const uint8_t* e, int offset) {
    return std::llabs(static_cast<int32_t>(protocol::readU32(e + offset)));
}

struct Levels {
    bool hasCells;
    int64_t charging;    // mA flowing in, 0 otherwise
    int64_t discharging; // mA flowing out, 0 otherwise
    int highestCell;
    int lowestCell;
    int cellDifference;
    int highestTemperature;
    int lowestTemperature;
};

// Splits the signed current into two magnitudes, at most one of them non-zero: -30000 mA gives
// charging 0 and discharging 30000. The braces fill Levels by position, so this order must follow
// its fields.
Levels levelsOf(const PackMeasurements& m) {
    return {m.cellCount > 0,
            m.currentMa > 0 ? m.currentMa : 0,
            m.currentMa < 0 ? -static_cast<int64_t>(m.currentMa) : 0,
            m.highestCell(),
            m.lowestCell(),
            m.highestCell() - m.lowestCell(),
            m.highestTemperature(),
            m.lowestTemperature()};
}

// The limits are compared strictly: a value equal to its threshold sets no bit. FET_ON follows the
// EEPROM switch alone and stays set beside a tripped limit.
uint8_t chargeProtection(const PackMeasurements& m, const Levels& l, const uint8_t* e) {
    return flag(l.charging > u32At(e, eeprom::CHARGE_OVERCURRENT), OVER_CURRENT) |
           flag(l.highestTemperature > s8At(e, eeprom::CHARGE_OVER_TEMP), OVER_TEMPERATURE) |
           flag(l.lowestTemperature < s8At(e, eeprom::CHARGE_UNDER_TEMP), UNDER_TEMPERATURE) |
           flag(l.hasCells && l.highestCell > u16At(e, eeprom::CELL_OVERVOLTAGE), CELL_LIMIT) |
           flag(l.hasCells && m.packMv > u32At(e, eeprom::PACK_OVERVOLTAGE), PACK_LIMIT) |
           flag(e[eeprom::SWITCHES] & eeprom::SWITCH_CHARGE_FET, FET_ON);
}

// hasCells matters most here: with no cells, a voltage of 0 would otherwise count as an
// undervoltage.
uint8_t dischargeProtection(const PackMeasurements& m, const Levels& l, const uint8_t* e) {
    return flag(l.discharging > magnitudeAt(e, eeprom::DISCHARGE_OVERCURRENT), OVER_CURRENT) |
           flag(l.highestTemperature > e[eeprom::DISCHARGE_OVER_TEMP], OVER_TEMPERATURE) |
           flag(l.lowestTemperature < s8At(e, eeprom::DISCHARGE_UNDER_TEMP), UNDER_TEMPERATURE) |
           flag(l.hasCells && l.lowestCell < u16At(e, eeprom::CELL_UNDERVOLTAGE), CELL_LIMIT) |
           flag(l.hasCells && m.packMv < u32At(e, eeprom::PACK_UNDERVOLTAGE), PACK_LIMIT) |
           flag(e[eeprom::SWITCHES] & eeprom::SWITCH_DISCHARGE_FET, FET_ON);
}

uint8_t chargeWarning(const PackMeasurements& m, const Levels& l, const uint8_t* e) {
    return flag(l.charging > u32At(e, eeprom::CHARGE_OVERCURRENT_WARNING), OVER_CURRENT) |
           flag(l.highestTemperature > s8At(e, eeprom::CHARGE_OVER_TEMP_WARNING), OVER_TEMPERATURE) |
           flag(l.lowestTemperature < s8At(e, eeprom::CHARGE_UNDER_TEMP_WARNING), UNDER_TEMPERATURE) |
           flag(l.cellDifference > u16At(e, eeprom::CHARGE_CELL_DIFF), CELL_DIFFERENCE) |
           flag(m.soc >= 100, FULLY_CHARGED);
}

// The charge level is compared with <=, so reaching the stop level exactly already sets
// CAPACITY_LOW.
uint8_t dischargeWarning(const PackMeasurements& m, const Levels& l, const uint8_t* e) {
    return flag(l.discharging > magnitudeAt(e, eeprom::DISCHARGE_OVERCURRENT_WARNING), OVER_CURRENT) |
           flag(l.highestTemperature > s8At(e, eeprom::DISCHARGE_OVER_TEMP_WARNING), OVER_TEMPERATURE) |
           flag(l.lowestTemperature < s8At(e, eeprom::DISCHARGE_UNDER_TEMP_WARNING), UNDER_TEMPERATURE) |
           flag(l.cellDifference > u16At(e, eeprom::DISCHARGE_CELL_DIFF), CELL_DIFFERENCE) |
           flag(m.soc <= u16At(e, eeprom::DISCHARGE_STOP_SOC), CAPACITY_LOW) |
           flag(l.hasCells && l.lowestCell < u16At(e, eeprom::CELL_LOW_WARNING), CELL_LOW) |
           flag(l.hasCells && m.packMv < u32At(e, eeprom::PACK_LOW_WARNING), PACK_LOW);
}

} // namespace

FlagBytes evaluateFlags(const PackMeasurements& m, const uint8_t* eeprom) {
    const Levels levels = levelsOf(m);
    return {chargeProtection(m, levels, eeprom), dischargeProtection(m, levels, eeprom),
            chargeWarning(m, levels, eeprom), dischargeWarning(m, levels, eeprom)};
}
