#pragma once

#include <array>
#include <cstdint>

namespace packhealth {

constexpr int MAX_CELLS = 32;
constexpr int MAX_TEMPERATURES = 8;

// What one read cycle brought, as the health of the pack is computed from it.
struct PackReading {
    // Milliseconds on the clock of the readings' source: only the differences count.
    int64_t timeMs = 0;
    int32_t currentMa = 0; // positive while charging
    uint32_t packMv = 0;
    int cellCount = 0;
    std::array<uint16_t, MAX_CELLS> cellMv{}; // 0: the cell was not read in this cycle
    int temperatureCount = 0;
    std::array<int8_t, MAX_TEMPERATURES> temperaturesC{};
    int soc = -1;                   // %, -1 when not read
    uint32_t designCapacityMah = 0; // 0 when not read

    bool hasCell(int cell) const { return cellMv[cell] != 0; }
    bool hasSoc() const { return soc >= 0; }
    bool hasTemperature() const { return temperatureCount > 0; }
    double meanTemperatureC() const;
};

} // namespace packhealth
