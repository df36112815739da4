/*
 * Averages one reading's temperatures; check hasTemperature() first, since none gives 0/0, a NaN.
 */
#include "health/pack_reading.h"

namespace packhealth {

double PackReading::meanTemperatureC() const {
    double sum = 0;
    for (int k = 0; k < temperatureCount; ++k)
        sum += temperaturesC[k];
    return sum / temperatureCount;
}

} // namespace packhealth
