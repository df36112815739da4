/*
 * Computes new calibration coefficients from the old coefficient, the true value and the board's
 * reading, after turning typed text into numbers. Gains and current factors are scaled by true
 * value over reading, while a temperature correction is shifted by their difference. The scaling
 * functions return a record of inputs, result and outcome; the caller checks the outcome before it
 * takes written(). Nothing here writes to the board.
 */
#include "calibration/calibration.h"

#include "link/protocol.h"
#include "params/eeprom_map.h"

#include <QDebug>
#include <cmath>

namespace calibration {

namespace {

// Empty or unreadable text counts as 0, as does a number beyond 32 bits.
int decimal(const QString& text) {
    bool ok = false;
    const int value = text.toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

QByteArray coefficientBytes(uint16_t value) {
    uint8_t bytes[2];
    protocol::writeU16(bytes, value);
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

uint16_t cellGainOffset(int cell) {
    // Cells count from 1 and take two bytes each, so cell 3 lies 4 bytes after CELL_GAINS. The
    // number is not checked.
    return static_cast<uint16_t>(eeprommap::CELL_GAINS + 2 * (cell - 1));
}

uint16_t temperatureCorrectionOffset(int sensor) {
    return static_cast<uint16_t>(eeprommap::TEMPERATURE_CORRECTIONS + (sensor - 1));
}

uint16_t trueMillivolts(const QString& text) {
    // Keeps the low 16 bits: 70000 becomes 4464.
    return static_cast<uint16_t>(decimal(text));
}

uint8_t trueCelsius(const QString& text) {
    return static_cast<uint8_t>(decimal(text));
}

int32_t trueMilliamps(const QString& text) {
    return decimal(text);
}

CellGain calibrateCell(uint16_t gain, uint16_t trueMv, uint16_t readingMv) {
    // The result starts as the old gain, which is what remains when no true value was entered.
    CellGain cell{gain, trueMv, readingMv, gain, Outcome::Write};
    if (readingMv == 0) {
        cell.outcome = Outcome::ZeroReading;
        return cell;
    }
    if (trueMv != 0)
        cell.result = static_cast<int64_t>(static_cast<double>(trueMv) / readingMv * gain);
    if (cell.result > 0xFFFF)
        cell.outcome = Outcome::OutOfRange;
    return cell;
}

void CellGain::log() const {
    switch (outcome) {
    case Outcome::ZeroReading:
        qDebug() << "vol = 0, cannot cal";
        break;
    case Outcome::OutOfRange:
        qWarning() << "vol cali: gain above 0xffff, not written:" << gain << trueMv << reading << result;
        break;
    case Outcome::Write:
        qDebug() << "vol cali:" << gain << trueMv << reading << result;
        break;
    }
}

uint8_t calibrateTemperature(uint8_t correction, uint8_t trueCelsius, int8_t reading) {
    // The sum wraps to a byte, which lets negative temperatures work: -5 arrives as 251, and with
    // reading -3 and correction 0 the result is 254, the byte for -2.
    return static_cast<uint8_t>(trueCelsius - reading + correction);
}

CurrentFactor calibrateCurrent(uint16_t factor, int32_t trueMa, int32_t readingMa) {
    CurrentFactor current{factor, trueMa, readingMa, static_cast<double>(factor), Outcome::Write};
    if (readingMa == 0) {
        current.outcome = Outcome::ZeroReading;
        return current;
    }
    if (trueMa != 0)
        current.result = std::abs(static_cast<double>(factor) * trueMa / readingMa);
    return current;
}

uint16_t CurrentFactor::written() const {
    // The range is tested first because converting a double that does not fit 16 bits is
    // undefined. A fitting factor loses its fraction.
    return replaced() ? CURRENT_FACTOR_FALLBACK : static_cast<uint16_t>(result);
}

void CurrentFactor::log() const {
    if (outcome == Outcome::ZeroReading) {
        qDebug() << "current = 0, cannot cal";
        return;
    }
    qDebug() << "current cali:";
    qDebug() << "0xba:" << factor << "input:" << trueMa << "current:" << reading << "cali:" << result;
    if (replaced())
        qDebug() << "v > 0xffff, reset: ED80";
    else
        qDebug() << "write:" << result;
}

} // namespace calibration
