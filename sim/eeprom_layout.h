#pragma once

// Offsets into the board's 512-byte parameter EEPROM that the board itself acts on.
namespace eeprom {

constexpr int DESIGN_CAPACITY = 0;     // u32, mAh
constexpr int DESIGN_VOLTAGE = 4;      // u32, mV
constexpr int FULL_CAPACITY = 8;       // u32, mAh
constexpr int PRODUCTION_DATE = 20;    // u16, packed date
constexpr int CYCLE_COUNT = 22;        // u16
constexpr int DISCHARGE_STOP_SOC = 24; // u16, %
constexpr int SECOND_SERIES = 28;      // u8
constexpr int MAIN_SERIES = 29;        // u8
constexpr int CELL_LOW_WARNING = 96;   // u16, mV
constexpr int PACK_LOW_WARNING = 100;  // u32, mV
constexpr int CHARGE_CELL_DIFF = 104;  // u16, mV
constexpr int DISCHARGE_CELL_DIFF = 106;
constexpr int CHARGE_OVERCURRENT = 108; // u32, mA
constexpr int CHARGE_OVERCURRENT_WARNING = 112;
constexpr int DISCHARGE_OVERCURRENT = 116; // s32, mA (magnitude)
constexpr int DISCHARGE_OVERCURRENT_WARNING = 120;
constexpr int CELL_OVERVOLTAGE = 128;     // u16, mV
constexpr int CELL_UNDERVOLTAGE = 132;    // u16, mV
constexpr int PACK_OVERVOLTAGE = 136;     // u32, mV
constexpr int PACK_UNDERVOLTAGE = 144;    // u32, mV
constexpr int CHARGE_OVER_TEMP = 152;     // s8
constexpr int CHARGE_UNDER_TEMP = 154;    // s8
constexpr int DISCHARGE_OVER_TEMP = 156;  // u8
constexpr int DISCHARGE_UNDER_TEMP = 158; // s8
constexpr int CHARGE_OVER_TEMP_WARNING = 160;
constexpr int CHARGE_UNDER_TEMP_WARNING = 161;
constexpr int DISCHARGE_OVER_TEMP_WARNING = 162;
constexpr int DISCHARGE_UNDER_TEMP_WARNING = 163;
constexpr int BALANCE_START_VOLTAGE = 174;  // u16, mV
constexpr int BALANCE_START_DIFF = 176;     // u8, mV
constexpr int BALANCE_STOP_DIFF = 177;      // u8, mV
constexpr int CURRENT_OFFSET = 184;         // s16, mA added to the current reading
constexpr int CURRENT_FACTOR = 186;         // u16, CURRENT_FACTOR_UNITY = exact
constexpr int TEMPERATURE_CORRECTION = 192; // 8 x s8, added to the sensor readings
constexpr int AFE_CONF = 282;
constexpr int AFE_BFLAG1 = 283;
constexpr int AFE_BFLAG2 = 284;
constexpr int SWITCHES = 285;  // bit 0 charge MOSFET, bit 1 discharge MOSFET
constexpr int CELL_GAIN = 286; // 32 x u16, CELL_GAIN_UNITY = exact

constexpr int CURRENT_FACTOR_UNITY = 1000;
constexpr int CELL_GAIN_UNITY = 4096;
constexpr int MAX_CELLS = 32;
constexpr int SENSORS = 8;

constexpr unsigned SWITCH_CHARGE_FET = 0x01;
constexpr unsigned SWITCH_DISCHARGE_FET = 0x02;

} // namespace eeprom
