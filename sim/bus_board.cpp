/*
 * Derives what differs between boards on one bus from their address. seedFor() mixes the address
 * into the bus seed, and personalise() rewrites a parameter image in place: first the serial
 * number, then the series count with the pack voltages that depend on it. The address must lie
 * between MIN_ADDRESS and MAX_ADDRESS, since it indexes the table of series counts.
 */
#include "sim/bus_board.h"

#include "link/protocol.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"

#include <QString>

namespace busboard {

namespace {

// Odd, so different addresses give different products modulo 2^32 and therefore different seeds
// for the same bus seed.
constexpr uint32_t ADDRESS_SEED_FACTOR = 0x9E3779B1u;
// Series counts of the boards at 0x16 to 0x1E: the narrowest and the widest packs among them.
constexpr int SERIES_BY_ADDRESS[] = {16, 8, 32, 24, 4, 15, 20, 13, 7};
static_assert(sizeof SERIES_BY_ADDRESS / sizeof *SERIES_BY_ADDRESS ==
                  protocol::MAX_ADDRESS - protocol::MIN_ADDRESS + 1,
              "one series count per bus address");

// Thresholds and design values of the whole pack, which grow with its series count.
const char* const PACK_VOLTAGE_KEYS[] = {
    "design_voltage_mv",
    "pack_overvoltage_mv",
    "pack_overvoltage_release_mv",
    "pack_undervoltage_mv",
    "pack_undervoltage_release_mv",
    "pack_undervoltage_warning_mv",
    "soc100_voltage_mv",
    "soc0_voltage_mv",
    "edv0_mv",
    "edv1_mv",
    "edv2_mv",
    "fast_charge_voltage_mv",
};

// The key must be one the EEPROM map knows, as the result is dereferenced at once.
const eeprommap::Field& field(const char* key) {
    return *eeprommap::fieldByKey(QLatin1String(key));
}

int seriesCount(const uint8_t* image) {
    return static_cast<int>(fieldcodec::number(field("main_series"), image) +
                            fieldcodec::number(field("secondary_series"), image));
}

void setSeriesCount(int series, uint8_t* image) {
    // Must be read before the new count is stored, or the scaling below would always use a ratio
    // of 1.
    const int before = seriesCount(image);
    fieldcodec::storeNumber(field("main_series"), series, image);
    fieldcodec::storeNumber(field("secondary_series"), 0, image);
    // An image without a series count offers no ratio to scale by, so its voltages stay as they
    // are.
    if (before == 0)
        return;
    for (const char* key : PACK_VOLTAGE_KEYS) {
        const eeprommap::Field& voltage = field(key);
        // Keeps the voltage per cell: 57600 mV at 16 series becomes 57600 * 8 / 16 = 28800 mV at
        // 8.
        fieldcodec::storeNumber(voltage, fieldcodec::number(voltage, image) * series / before, image);
    }
}

} // namespace

uint32_t seedFor(uint32_t busSeed, uint8_t address) {
    return busSeed ^ (address * ADDRESS_SEED_FACTOR);
}

void personalise(uint8_t address, uint8_t* image) {
    // Two upper-case hexadecimal digits: address 0x1E gives KV001E.
    const QString serial = QStringLiteral("KV00%1").arg(address, 2, 16, QLatin1Char('0')).toUpper();
    fieldcodec::storeText(field("serial_number"), serial, image);
    setSeriesCount(SERIES_BY_ADDRESS[address - protocol::MIN_ADDRESS], image);
}

} // namespace busboard
