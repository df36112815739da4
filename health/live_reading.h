#pragma once

#include "health/pack_reading.h"

class LiveSnapshot;

namespace packhealth {

// The reading of a read cycle from its live values, as the history would record it: the cells of
// the image's series counts, the temperatures of the history's four sensors, at `timeMs`.
PackReading liveReading(const LiveSnapshot& cycle, const uint8_t* eepromImage, int64_t timeMs);

} // namespace packhealth
