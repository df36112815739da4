#pragma once

#include "monitor/live_data.h"

#include <QString>
#include <QStringList>

// The texts in which the battery page, the history record and the log show live values.
namespace valuetext {

QString volts(uint32_t millivolts);             // 3312 -> "3.312V"
QString amps(int32_t milliamps);                // -1500 -> "-1.500A"
QString percent(int value);                     // 87 -> "87%"
QString milliampHours(uint32_t mah);            // "12345mAh"
QString millivolts(qint64 millivolts);          // "3300mV"
QString celsius(int degrees);                   // -5 -> "-5℃"
QString date(const livedata::PackedDate& date); // "2024-5-1"

// Translated "充电" (charging) while the current is positive, otherwise "放电" (discharging).
QString chargeState(int32_t milliamps);
// Translated "开启" (on) or "关闭" (off).
QString onOff(bool on);

// The four log lines of a chip-state reply.
QStringList chipStateLog(const livedata::ChipState& state);
// "jh: 0x5"
QString balanceMaskLog(uint32_t mask);

} // namespace valuetext
