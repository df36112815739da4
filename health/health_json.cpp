/*
 * Turns a health report into JSON and its weakest-cell verdict into an English sentence.
 * reportJson passes each cell through cellJson, and both round their figures with rounded or
 * orNull, so an absent optional comes out as JSON null and not as a zero that could be taken for a
 * measurement. The verdict's reason decides whether weakestCell and weakestReason are both filled
 * or both null.
 */
#include "health/health_json.h"

#include <QJsonArray>
#include <cmath>

namespace packhealth {

namespace {

// Nearest multiple of step, halves away from zero: 12.3456 with step 0.001 becomes 12346 steps, so
// 12.346 up to the precision of a double.
double rounded(double value, double step) {
    return std::round(value / step) * step;
}

constexpr double MICRO = 0.001; // of a milli unit
constexpr double TENTH = 0.1;

QJsonValue orNull(const std::optional<double>& value, double step) {
    return value ? QJsonValue(rounded(*value, step)) : QJsonValue(QJsonValue::Null);
}

QJsonObject cellJson(const CellHealth& cell) {
    const auto& r = cell.resistance;
    // Without an estimate the resistance, spread and temperature are null but windows is 0; the
    // standing does not depend on an estimate and is written either way.
    return QJsonObject{
        {"cell", cell.cell},
        {"resistanceMohm", orNull(r ? std::optional<double>(r->milliohms) : std::nullopt, MICRO)},
        {"spreadMohm", orNull(r ? std::optional<double>(r->spreadMilliohms) : std::nullopt, MICRO)},
        {"temperatureC", orNull(r ? r->temperatureC : std::nullopt, TENTH)},
        {"windows", r ? r->windows : 0},
        {"deviationMv", rounded(cell.standing.deviationMv, TENTH)},
        {"timesHighest", cell.standing.timesHighest},
        {"timesLowest", cell.standing.timesLowest},
    };
}

} // namespace

QString weakestReasonText(const WeakestCell& weakest) {
    switch (weakest.reason) {
    case WeakestReason::HighestResistance:
        return QStringLiteral("highest internal resistance: %1 mΩ, pack median %2 mΩ")
            .arg(weakest.value, 0, 'f', 3)
            .arg(weakest.reference, 0, 'f', 3);
    case WeakestReason::LowestUnderLoad:
        // Both are counts held in doubles; arg's default format prints them without decimals, 12
        // as "12".
        return QStringLiteral("lowest cell under load in %1 of %2 readings (no resistance estimate yet)")
            .arg(weakest.value)
            .arg(weakest.reference);
    case WeakestReason::None:
        break;
    }
    return QString();
}

QJsonObject reportJson(const HealthReport& report) {
    QJsonArray cells;
    for (const CellHealth& cell : report.cells)
        cells.append(cellJson(cell));
    const bool named = report.weakest.reason != WeakestReason::None;
    return QJsonObject{
        {"cells", cells},
        {"weakestCell", named ? QJsonValue(report.weakest.cell) : QJsonValue(QJsonValue::Null)},
        {"weakestReason",
         named ? QJsonValue(weakestReasonText(report.weakest)) : QJsonValue(QJsonValue::Null)},
        {"chargedWh", rounded(report.energy.chargedWh, MICRO)},
        {"dischargedWh", rounded(report.energy.dischargedWh, MICRO)},
        {"chargedAh", rounded(report.energy.chargedAh, MICRO)},
        {"dischargedAh", rounded(report.energy.dischargedAh, MICRO)},
        {"equivalentCycles", orNull(report.equivalentCycles, MICRO)},
        {"readings", report.readings},
    };
}

} // namespace packhealth
