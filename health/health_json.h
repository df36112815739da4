#pragma once

#include "health/pack_health.h"

#include <QJsonObject>
#include <QString>

namespace packhealth {

// The report as one object: `cells` (each with `cell`, `resistanceMohm` and `spreadMohm` or null,
// `temperatureC` of the estimate or null, `windows`, `deviationMv`, `timesHighest`, `timesLowest`),
// `weakestCell` and `weakestReason` (null for none), `chargedWh`, `dischargedWh`, `chargedAh`,
// `dischargedAh`, `equivalentCycles` (null without a design capacity) and `readings`. Resistances
// to the µΩ, voltages to 0.1 mV, energy to the mWh, charge to the mAh.
QJsonObject reportJson(const HealthReport& report);

// Why the cell is the weakest, in English; empty for none.
QString weakestReasonText(const WeakestCell& weakest);

} // namespace packhealth
