/*
 * Maps a calibration request to the EEPROM bytes that carry it out, or to a refusal. plan() picks
 * the coefficient from the image and the reading from the live snapshot, lets the calibration
 * arithmetic combine them, and returns offset, bytes and outcome. The smaller functions answer
 * single questions about the same request: where its field lies, how wide it is, which reply
 * supplies the reading, and what the old values are. Channel numbers count from 1 and are not
 * checked, so the caller must pass one that exists.
 */
#include "calibration/calibration_plan.h"

#include "link/protocol.h"
#include "monitor/live_snapshot.h"
#include "params/eeprom_map.h"

namespace calibration {

namespace {

Plan cellPlan(const Request& request, const uint8_t* image, const LiveSnapshot& live) {
    const uint16_t offset = fieldOffset(request);
    const CellGain gain =
        calibrateCell(protocol::readU16(image + offset), static_cast<uint16_t>(request.trueValue),
                      live.cellVoltages()[request.number - 1]);
    // Logged before the outcome is looked at, so refused calibrations leave a line too.
    gain.log();
    switch (gain.outcome) {
    case Outcome::ZeroReading:
        return {offset,
                {},
                gain.outcome,
                QStringLiteral("cell %1 reads 0 mV, it cannot be calibrated").arg(request.number)};
    case Outcome::OutOfRange:
        return {
            offset,
            {},
            gain.outcome,
            QStringLiteral("calibration value out of range: %1 / %2 x %3 = %4 does not fit the 16-bit gain")
                .arg(gain.trueMv)
                .arg(gain.reading)
                .arg(gain.gain)
                .arg(gain.result)};
    case Outcome::Write:
        break;
    }
    // Reached only with Outcome::Write, when the gain is known to fit its two bytes.
    return {offset, coefficientBytes(gain.written()), Outcome::Write, {}};
}

Plan currentPlan(const Request& request, const uint8_t* image, const LiveSnapshot& live) {
    const CurrentFactor factor = calibrateCurrent(protocol::readU16(image + eeprommap::CURRENT_FACTOR),
                                                  request.trueValue, live.currentMilliamps());
    factor.log();
    // A zero reading is the one refusal here: calibrateCurrent() does not report OutOfRange, since
    // written() replaces a factor that is too large with the fallback.
    if (factor.outcome == Outcome::ZeroReading)
        return {eeprommap::CURRENT_FACTOR,
                {},
                factor.outcome,
                QStringLiteral("the current reads 0 mA, it cannot be calibrated")};
    return {eeprommap::CURRENT_FACTOR, coefficientBytes(factor.written()), Outcome::Write, {}};
}

} // namespace

uint16_t fieldOffset(const Request& request) {
    switch (request.channel) {
    case Channel::Cell:
        return cellGainOffset(request.number);
    case Channel::Temperature:
        return temperatureCorrectionOffset(request.number);
    case Channel::Current:
        return eeprommap::CURRENT_FACTOR;
    case Channel::ClearOffset:
        break;
    }
    // Clearing the offset addresses the high byte alone, the one byte that plan() writes for it.
    return eeprommap::CURRENT_OFFSET_HIGH;
}

int fieldWidth(const Request& request) {
    // Matches the number of bytes plan() returns for a write: two for a gain or factor, one for a
    // temperature correction or the cleared offset byte.
    return request.channel == Channel::Cell || request.channel == Channel::Current ? 2 : 1;
}

uint8_t readingCommand(const Request& request) {
    switch (request.channel) {
    case Channel::Cell:
        // Numbers start at 1, so the last cell of a block equals the block's limit and still
        // belongs to it; cells beyond two blocks come with the third reply.
        if (request.number <= livedata::CELLS_PER_BLOCK)
            return CMD_READ_VOL_1_12;
        return request.number <= 2 * livedata::CELLS_PER_BLOCK ? CMD_READ_VOL_13_24 : CMD_READ_VOL_25_32;
    case Channel::Temperature:
        return CMD_READ_ZH_IC;
    case Channel::Current:
        return CMD_READ_CURRENT_BA;
    case Channel::ClearOffset:
        break;
    }
    return 0;
}

int coefficient(const Request& request, const uint8_t* image) {
    switch (request.channel) {
    case Channel::Temperature:
        // A correction is a single byte, returned as 0 to 255; reading two bytes would mix in the
        // next sensor's.
        return image[fieldOffset(request)];
    case Channel::ClearOffset:
        return protocol::readU16(image + eeprommap::CURRENT_OFFSET);
    case Channel::Cell:
    case Channel::Current:
        break;
    }
    return protocol::readU16(image + fieldOffset(request));
}

int reading(const Request& request, const LiveSnapshot& live) {
    switch (request.channel) {
    case Channel::Cell:
        return live.cellVoltages()[request.number - 1];
    case Channel::Temperature:
        return live.temperatures()[request.number - 1];
    case Channel::Current:
    case Channel::ClearOffset:
        break;
    }
    // Clearing the offset shares the pack current with the current calibration, although
    // readingCommand() names no reply for it.
    return live.currentMilliamps();
}

Plan plan(const Request& request, const uint8_t* image, const LiveSnapshot& live) {
    switch (request.channel) {
    case Channel::Cell:
        return cellPlan(request, image, live);
    case Channel::Temperature: {
        const uint16_t offset = fieldOffset(request);
        // No refusal is needed for a temperature: the correction is a sum, so a reading of 0 is as
        // usable as another. The true value is cut to its low byte, as calibrateTemperature()
        // expects.
        const uint8_t correction = calibrateTemperature(
            image[offset], static_cast<uint8_t>(request.trueValue), live.temperatures()[request.number - 1]);
        return {offset, QByteArray(1, static_cast<char>(correction)), Outcome::Write, {}};
    }
    case Channel::Current:
        return currentPlan(request, image, live);
    case Channel::ClearOffset:
        break;
    }
    // One zero byte, not an empty array, since empty bytes in a plan mean that nothing is written.
    // Neither the image nor the snapshot is used.
    return {eeprommap::CURRENT_OFFSET_HIGH, QByteArray(1, '\0'), Outcome::Write, {}};
}

} // namespace calibration
