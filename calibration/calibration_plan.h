#pragma once

#include "calibration/calibration.h"

#include <QByteArray>
#include <QString>
#include <cstdint>

class LiveSnapshot;

// One calibration as the engineer asks for it, and what it writes to the board, computed from the
// coefficient the board holds and its latest reading.
namespace calibration {

enum class Channel { Cell, Temperature, Current, ClearOffset };

struct Request {
    Channel channel = Channel::Cell;
    int number = 0;    // cell or sensor, from 1
    int trueValue = 0; // mV, ℃ or mA as the meter shows it
};

struct Plan {
    uint16_t offset = 0;
    QByteArray bytes; // empty when nothing is written
    Outcome outcome = Outcome::Write;
    QString refusal; // why nothing is written, in English
};

// The coefficient's place in the EEPROM and its width in bytes.
uint16_t fieldOffset(const Request& request);
int fieldWidth(const Request& request);
// The reply whose value the calibration scales; 0 for clearing the offset, which needs none.
uint8_t readingCommand(const Request& request);

// The coefficient as the board holds it; for clearing the offset the whole 16-bit current offset.
int coefficient(const Request& request, const uint8_t* image);
int reading(const Request& request, const LiveSnapshot& live);
Plan plan(const Request& request, const uint8_t* image, const LiveSnapshot& live);

} // namespace calibration
