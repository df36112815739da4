/*
 * Reads the texts of history rows back into numbers and hands them to PackHealth as readings.
 * HistoryRowFeed::add needs a time, a current and a pack voltage; the cells, temperatures, state
 * of charge and capacity keep their defaults when their text gives no usable number. The clock
 * remembers the row before, so rows must come in recorded order, with beginRecording called ahead
 * of each recording.
 */
#include "health/history_rows.h"

#include "monitor/value_text.h"

namespace packhealth {

namespace hc = historycolumns;

namespace {

constexpr int64_t MS_PER_DAY = 86400000;
const QDate CLOCK_EPOCH(1970, 1, 1);

// "hh:mm:ss" -> milliseconds since midnight.
std::optional<int64_t> timeOfDayMs(std::string_view text) {
    constexpr size_t LENGTH = 8;
    if (text.size() != LENGTH || text[2] != ':' || text[5] != ':')
        return std::nullopt;
    // Gives -1 for anything but two digits, which the range checks below turn into no time.
    const auto twoDigits = [&text](size_t at) {
        const char high = text[at];
        const char low = text[at + 1];
        const bool digits = high >= '0' && high <= '9' && low >= '0' && low <= '9';
        return digits ? (high - '0') * 10 + (low - '0') : -1;
    };
    const int hours = twoDigits(0);
    const int minutes = twoDigits(3);
    const int seconds = twoDigits(6);
    if (hours < 0 || hours > 23 || minutes < 0 || minutes > 59 || seconds < 0 || seconds > 59)
        return std::nullopt;
    return ((hours * 60 + minutes) * 60 + seconds) * int64_t{1000};
}

// Columns count from 1; one past the row's end reads as empty text.
std::string_view column(const RowTexts& row, int column) {
    return column <= row.count ? row.texts[column - 1] : std::string_view();
}

void readCells(const RowTexts& row, PackReading& reading) {
    constexpr int64_t MAX_CELL_MV = 65535;
    for (int cell = 0; cell < hc::CELL_COLUMNS; ++cell) {
        const auto mv = valuetext::millivoltsIn(column(row, hc::FIRST_CELL + cell));
        if (!mv || *mv <= 0 || *mv > MAX_CELL_MV)
            continue;
        reading.cellMv[cell] = static_cast<uint16_t>(*mv);
        // Reaches up to the last cell read, gaps included: with only cells 1 and 3 readable it is
        // 3, and cellMv[1] stays 0 for "not read".
        reading.cellCount = cell + 1;
    }
}

void readTemperatures(const RowTexts& row, PackReading& reading) {
    for (int sensor = 0; sensor < hc::TEMPERATURE_COLUMNS; ++sensor) {
        const auto celsius = valuetext::celsiusIn(column(row, hc::FIRST_TEMPERATURE + sensor));
        // Readable sensors are packed together, so after a skipped one the index no longer tells
        // which sensor it was.
        if (celsius && *celsius >= INT8_MIN && *celsius <= INT8_MAX)
            reading.temperaturesC[reading.temperatureCount++] = static_cast<int8_t>(*celsius);
    }
}

void readSocAndCapacity(const RowTexts& row, PackReading& reading) {
    constexpr int64_t MAX_SOC = 255;
    const auto soc = valuetext::percentIn(column(row, hc::SOC));
    if (soc && *soc <= MAX_SOC)
        reading.soc = static_cast<int>(*soc);
    const auto capacity = valuetext::milliampHoursIn(column(row, hc::FULL_CAPACITY));
    if (capacity && *capacity <= UINT32_MAX)
        reading.designCapacityMah = static_cast<uint32_t>(*capacity);
}

} // namespace

RecordingClock::RecordingClock(const std::optional<QDateTime>& start) {
    if (!start)
        return;
    dayMs = CLOCK_EPOCH.daysTo(start->date()) * MS_PER_DAY;
    // Rows, like the journal's name, carry whole seconds.
    const QTime time = start->time();
    // With the fraction kept, a start at 10:00:00.500 would put a first row of 10:00:00 on the
    // next day.
    lastOfDayMs = QTime(time.hour(), time.minute(), time.second()).msecsSinceStartOfDay();
}

std::optional<int64_t> RecordingClock::timeOf(std::string_view timeOfDay) {
    const auto ofDay = timeOfDayMs(timeOfDay);
    if (!ofDay)
        return std::nullopt;
    // 23:59:58 followed by 00:00:03 adds a day, so the time moves on by 5 s; an equal time of day
    // stays on the same day.
    if (*ofDay < lastOfDayMs)
        dayMs += MS_PER_DAY;
    lastOfDayMs = *ofDay;
    return dayMs + *ofDay;
}

void HistoryRowFeed::beginRecording(const std::optional<QDateTime>& start) {
    clock = RecordingClock(start);
    // Without a start the clock falls back to day 0, so the times before and after cannot be
    // compared.
    if (!start)
        health.interrupt();
}

bool HistoryRowFeed::add(const RowTexts& row) {
    // Runs before the checks below, so a row with a time but no reading still carries the clock
    // over midnight.
    const auto time = clock.timeOf(column(row, hc::TIME));
    const auto current = valuetext::milliampsIn(column(row, hc::CURRENT));
    const auto packMv = valuetext::millivoltsIn(column(row, hc::PACK_VOLTAGE));
    if (!time || !current || !packMv || *current < INT32_MIN || *current > INT32_MAX || *packMv < 0 ||
        *packMv > UINT32_MAX)
        return false;
    PackReading reading;
    reading.timeMs = *time;
    reading.currentMa = static_cast<int32_t>(*current);
    reading.packMv = static_cast<uint32_t>(*packMv);
    readCells(row, reading);
    readTemperatures(row, reading);
    readSocAndCapacity(row, reading);
    health.add(reading);
    return true;
}

} // namespace packhealth
