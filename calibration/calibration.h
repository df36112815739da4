#pragma once

#include <QByteArray>
#include <QString>
#include <cstdint>

// The arithmetic of the calibration page: from the true value measured with a meter, the board's
// latest reading and the coefficient the board holds, the coefficient to write. No widgets and no
// link; the window and kelvane-cli feed it and write what it returns.
namespace calibration {

constexpr int CELLS = 32;
constexpr int SENSORS = 8;
// What a current factor that does not fit 16 bits is replaced by.
constexpr uint16_t CURRENT_FACTOR_FALLBACK = 0xED80;

// EEPROM offsets of the coefficients of cell 1..32 and sensor 1..8.
uint16_t cellGainOffset(int cell);
uint16_t temperatureCorrectionOffset(int sensor);

// A 16-bit coefficient as the EEPROM holds it, low byte first.
QByteArray coefficientBytes(uint16_t value);

// The true value as typed: a decimal integer, 0 for empty or unreadable text, reduced to the
// width the arithmetic works in (unsigned 16-bit mV, the low byte of ℃, the whole 32-bit mA).
uint16_t trueMillivolts(const QString& text);
uint8_t trueCelsius(const QString& text);
int32_t trueMilliamps(const QString& text);

// What the board has sent since start-up or the last failure: the coefficients in the host's
// image and the live readings. A calibration computes from nothing else.
struct BoardValues {
    bool coefficients = false;
    bool readings = false;
    bool complete() const { return coefficients && readings; }
};

enum class Outcome {
    Write,       // write written()
    ZeroReading, // the board reads 0: nothing can be scaled
    OutOfRange,  // the new gain does not fit its 16-bit field
};

// Gain G' of a cell: A / R * G, division first, truncated; G again when A is 0.
struct CellGain {
    uint16_t gain = 0;    // G, what the board holds
    uint16_t trueMv = 0;  // A
    uint16_t reading = 0; // R
    int64_t result = 0;   // G'
    Outcome outcome = Outcome::Write;

    uint16_t written() const { return static_cast<uint16_t>(result); }
    // The diagnostic lines of this calibration, as they go to the log.
    void log() const;
};
CellGain calibrateCell(uint16_t gain, uint16_t trueMv, uint16_t readingMv);

// Correction P' of a sensor: (A - T + P) mod 256.
uint8_t calibrateTemperature(uint8_t correction, uint8_t trueCelsius, int8_t reading);

// Factor F of the current: |G * A / R|, multiplication first, from the whole 32-bit reading; G
// again when A is 0. A factor above 65535 is written as CURRENT_FACTOR_FALLBACK.
struct CurrentFactor {
    uint16_t factor = 0; // G
    int32_t trueMa = 0;  // A
    int32_t reading = 0; // R
    double result = 0;   // F
    Outcome outcome = Outcome::Write;

    bool replaced() const { return result > 0xFFFF; }
    uint16_t written() const;
    void log() const;
};
CurrentFactor calibrateCurrent(uint16_t factor, int32_t trueMa, int32_t readingMa);

} // namespace calibration
