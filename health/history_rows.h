#pragma once

#include "health/pack_health.h"
#include "history/history_columns.h"

#include <QDateTime>
#include <array>
#include <optional>
#include <string_view>

namespace packhealth {

// The times of a recording's rows, which carry the time of day only: on a calendar without
// daylight saving, in milliseconds since 1970-01-01. The first row is on the start's day unless
// its time of day lies before the start's; every row whose time of day lies before the one of the
// row before is on the next day. A recording with a gap of a day or more cannot be told from one
// without.
class RecordingClock {
public:
    // A recording that began at `start`; without one, on a day of its own.
    explicit RecordingClock(const std::optional<QDateTime>& start);
    // The time of a row's "hh:mm:ss"; none for a text of another form.
    std::optional<int64_t> timeOf(std::string_view timeOfDay);

private:
    int64_t dayMs = 0;
    int64_t lastOfDayMs = 0;
};

// The texts of one history row (UTF-8), as many as the row has.
struct RowTexts {
    std::array<std::string_view, historycolumns::TEXTS_PER_ROW> texts{};
    int count = 0;
};

// Feeds a pack's health with history rows: those of the window as they complete, or those of
// its journals and of `kelvane-cli read --csv` files. The texts are read back into numbers
// (cells and pack voltage to the mV, current to the mA, as the board sends them); a row without
// a time, a current or a pack voltage (a header, a cycle that failed early) is no reading. The
// temperatures are the four the history records.
class HistoryRowFeed {
public:
    explicit HistoryRowFeed(PackHealth& health) : health(health) {}

    // A recording follows that began at `start`; one without a start continues nothing before it.
    void beginRecording(const std::optional<QDateTime>& start);
    // False when the row holds no reading.
    bool add(const RowTexts& row);

private:
    PackHealth& health;
    RecordingClock clock{std::nullopt};
};

} // namespace packhealth
