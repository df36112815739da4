#pragma once

#include "monitor/live_data.h"

#include <QString>
#include <QStringList>
#include <cstdint>
#include <optional>
#include <string_view>

// The texts in which the battery page, the history record and the log show live values.
namespace valuetext {

QString volts(uint32_t millivolts);             // 3312 -> "3.312V"
QString amps(int32_t milliamps);                // -1500 -> "-1.500A"
QString percent(int value);                     // 87 -> "87%"
QString milliampHours(uint32_t mah);            // "12345mAh"
QString millivolts(qint64 millivolts);          // "3300mV"
QString celsius(int degrees);                   // -5 -> "-5℃"
QString date(const livedata::PackedDate& date); // "2024-5-1"

// The values back from those texts (UTF-8), as the history and its files hold them; none for a
// text of another form.
std::optional<int64_t> millivoltsIn(std::string_view text);    // "3.312V" -> 3312
std::optional<int64_t> milliampsIn(std::string_view text);     // "-1.500A" -> -1500
std::optional<int64_t> percentIn(std::string_view text);       // "87%" -> 87
std::optional<int64_t> milliampHoursIn(std::string_view text); // "12345mAh" -> 12345
std::optional<int64_t> celsiusIn(std::string_view text);       // "-5℃" -> -5

// Translated "充电" (charging) while the current is positive, otherwise "放电" (discharging).
QString chargeState(int32_t milliamps);
// Translated "开启" (on) or "关闭" (off).
QString onOff(bool on);

// The four log lines of a chip-state reply.
QStringList chipStateLog(const livedata::ChipState& state);
// "jh: 0x5"
QString balanceMaskLog(uint32_t mask);

} // namespace valuetext
