#pragma once

#include "sim/pack_simulation.h"

#include <cstdint>

// Bytes 16 to 19 of the current reply: charge and discharge protection, charge and discharge
// warning, each bit set while a measurement passes its EEPROM threshold.
struct FlagBytes {
    uint8_t chargeProtection = 0;
    uint8_t dischargeProtection = 0;
    uint8_t chargeWarning = 0;
    uint8_t dischargeWarning = 0;
};

FlagBytes evaluateFlags(const PackMeasurements& m, const uint8_t* eeprom);
