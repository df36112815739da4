#include "calibration/calibration.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "cli/live_snapshot.h"
#include "monitor/read_cycle.h"
#include "params/eeprom_map.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <optional>

namespace {

enum class Channel { Cell, Temperature, Current, ClearOffset };

struct Request {
    Channel channel = Channel::Cell;
    int number = 0; // cell or sensor, from 1
    int trueValue = 0;
};

// What goes to the board, or why nothing does.
struct Write {
    uint16_t offset = 0;
    QByteArray bytes;
    QString refusal;
};

const char* const USAGE =
    "usage: calibrate cell N MILLIVOLTS | temp K CELSIUS | current MILLIAMPS | clear-offset";

// An integer from low to high; otherwise error says which argument and its range.
std::optional<int> bounded(const QString& text, const QString& what, qint64 low, qint64 high,
                           QString& error) {
    bool ok = false;
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok && value >= low && value <= high)
        return static_cast<int>(value);
    error = QStringLiteral("%1 must be an integer from %2 to %3, not \"%4\"")
                .arg(what)
                .arg(low)
                .arg(high)
                .arg(text);
    return std::nullopt;
}

std::optional<Request> parseCurrent(const QString& text, QString& error) {
    const auto milliamps =
        bounded(text, QStringLiteral("the true current in mA"), std::numeric_limits<int32_t>::min(),
                std::numeric_limits<int32_t>::max(), error);
    if (milliamps && *milliamps == 0)
        error = QStringLiteral("the true current must not be 0 mA: a current of 0 scales nothing");
    if (!milliamps || *milliamps == 0)
        return std::nullopt;
    return Request{Channel::Current, 0, *milliamps};
}

std::optional<Request> parseChannel(Channel channel, const QStringList& arguments, QString& error) {
    const bool cell = channel == Channel::Cell;
    const auto number =
        cell ? bounded(arguments[1], QStringLiteral("the cell"), 1, calibration::CELLS, error)
             : bounded(arguments[1], QStringLiteral("the sensor"), 1, calibration::SENSORS, error);
    if (!number)
        return std::nullopt;
    const auto value =
        cell ? bounded(arguments[2], QStringLiteral("the true voltage in mV"), 1,
                       std::numeric_limits<uint16_t>::max(), error)
             : bounded(arguments[2], QStringLiteral("the true temperature in ℃"),
                       std::numeric_limits<int8_t>::min(), std::numeric_limits<int8_t>::max(), error);
    if (!value)
        return std::nullopt;
    return Request{channel, *number, *value};
}

// The true values a meter gives: a cell above 0 mV, a sensor's whole degrees, a current other
// than 0. error is the usage, or which argument is out of its range.
std::optional<Request> parseRequest(const QStringList& arguments, QString& error) {
    error = QLatin1String(USAGE);
    const QString kind = arguments.value(0);
    if (kind == QLatin1String("clear-offset") && arguments.size() == 1)
        return Request{Channel::ClearOffset, 0, 0};
    if (kind == QLatin1String("current") && arguments.size() == 2)
        return parseCurrent(arguments[1], error);
    if (arguments.size() == 3 && kind == QLatin1String("cell"))
        return parseChannel(Channel::Cell, arguments, error);
    if (arguments.size() == 3 && kind == QLatin1String("temp"))
        return parseChannel(Channel::Temperature, arguments, error);
    return std::nullopt;
}

uint16_t fieldOffset(const Request& request) {
    switch (request.channel) {
    case Channel::Cell:
        return calibration::cellGainOffset(request.number);
    case Channel::Temperature:
        return calibration::temperatureCorrectionOffset(request.number);
    case Channel::Current:
        return eeprommap::CURRENT_FACTOR;
    case Channel::ClearOffset:
        break;
    }
    return eeprommap::CURRENT_OFFSET_HIGH;
}

// The coefficient as the board holds it; for clear-offset the whole 16-bit current offset.
int coefficient(const Request& request, const uint8_t* image) {
    switch (request.channel) {
    case Channel::Temperature:
        return image[fieldOffset(request)];
    case Channel::ClearOffset:
        return protocol::readU16(image + eeprommap::CURRENT_OFFSET);
    case Channel::Cell:
    case Channel::Current:
        break;
    }
    return protocol::readU16(image + fieldOffset(request));
}

int reading(const Request& request, const LiveSnapshot& snapshot) {
    switch (request.channel) {
    case Channel::Cell:
        return snapshot.cellVoltages()[request.number - 1];
    case Channel::Temperature:
        return snapshot.temperatures()[request.number - 1];
    case Channel::Current:
    case Channel::ClearOffset:
        break;
    }
    return snapshot.currentMilliamps();
}

Write cellWrite(const Request& request, const uint8_t* image, const LiveSnapshot& snapshot) {
    const uint16_t offset = fieldOffset(request);
    const calibration::CellGain gain = calibration::calibrateCell(
        protocol::readU16(image + offset), static_cast<uint16_t>(request.trueValue),
        snapshot.cellVoltages()[request.number - 1]);
    gain.log();
    switch (gain.outcome) {
    case calibration::Outcome::ZeroReading:
        return {
            offset, {}, QStringLiteral("cell %1 reads 0 mV, it cannot be calibrated").arg(request.number)};
    case calibration::Outcome::OutOfRange:
        return {
            offset,
            {},
            QStringLiteral("calibration value out of range: %1 / %2 x %3 = %4 does not fit the 16-bit gain")
                .arg(gain.trueMv)
                .arg(gain.reading)
                .arg(gain.gain)
                .arg(gain.result)};
    case calibration::Outcome::Write:
        break;
    }
    return {offset, calibration::coefficientBytes(gain.written()), {}};
}

Write currentWrite(const Request& request, const uint8_t* image, const LiveSnapshot& snapshot) {
    const calibration::CurrentFactor factor = calibration::calibrateCurrent(
        protocol::readU16(image + eeprommap::CURRENT_FACTOR), request.trueValue, snapshot.currentMilliamps());
    factor.log();
    if (factor.outcome == calibration::Outcome::ZeroReading)
        return {
            eeprommap::CURRENT_FACTOR, {}, QStringLiteral("the current reads 0 mA, it cannot be calibrated")};
    return {eeprommap::CURRENT_FACTOR, calibration::coefficientBytes(factor.written()), {}};
}

Write plannedWrite(const Request& request, const uint8_t* image, const LiveSnapshot& snapshot) {
    switch (request.channel) {
    case Channel::Cell:
        return cellWrite(request, image, snapshot);
    case Channel::Temperature: {
        const uint16_t offset = fieldOffset(request);
        const uint8_t correction =
            calibration::calibrateTemperature(image[offset], static_cast<uint8_t>(request.trueValue),
                                              snapshot.temperatures()[request.number - 1]);
        return {offset, QByteArray(1, static_cast<char>(correction)), {}};
    }
    case Channel::Current:
        return currentWrite(request, image, snapshot);
    case Channel::ClearOffset:
        break;
    }
    return {eeprommap::CURRENT_OFFSET_HIGH, QByteArray(1, '\0'), {}};
}

bool readCycle(LinkSession& session, LiveSnapshot& snapshot) {
    readcycle::queueRequests(session.link(), session.address());
    return session.runToEnd([&snapshot](uint8_t cmd, const uint8_t* reply) { snapshot.take(cmd, reply); }) &&
           snapshot.checkComplete();
}

QString channelName(Channel channel) {
    switch (channel) {
    case Channel::Cell:
        return QStringLiteral("cell");
    case Channel::Temperature:
        return QStringLiteral("temp");
    case Channel::Current:
        return QStringLiteral("current");
    case Channel::ClearOffset:
        break;
    }
    return QStringLiteral("clear-offset");
}

QJsonObject describe(const Request& request, uint16_t offset) {
    QJsonObject result{{"channel", channelName(request.channel)}, {"eepromOffset", offset}};
    if (request.channel == Channel::Cell || request.channel == Channel::Temperature)
        result.insert("number", request.number);
    if (request.channel != Channel::ClearOffset)
        result.insert("trueValue", request.trueValue);
    return result;
}

} // namespace

int runCalibrate(LinkSession& session, const CliOptions& options) {
    QString error;
    const std::optional<Request> request = parseRequest(options.commandArguments, error);
    if (!request) {
        printError(error);
        return exitcode::USAGE;
    }
    SerialPortManager& link = session.link();
    LiveSnapshot before;
    if (!readCycle(session, before))
        return exitcode::FAILED;
    QJsonObject result = describe(*request, fieldOffset(*request));
    result.insert("coefficientBefore", coefficient(*request, link.GetEeprom()));
    result.insert("readingBefore", reading(*request, before));

    const Write write = plannedWrite(*request, link.GetEeprom(), before);
    if (!write.refusal.isEmpty()) {
        printError(write.refusal);
        return exitcode::FAILED;
    }
    link.WriteEeprom(session.address(), write.offset, static_cast<uint8_t>(write.bytes.size()),
                     reinterpret_cast<const uint8_t*>(write.bytes.constData()));
    LiveSnapshot after;
    if (!session.runToEnd() || !readCycle(session, after))
        return exitcode::FAILED;
    // The image now holds what the board read back, not what was sent.
    const QByteArray kept(reinterpret_cast<const char*>(link.GetEeprom()) + write.offset, write.bytes.size());
    if (kept != write.bytes) {
        printError(QStringLiteral("the board kept %1 at offset %2 instead of %3")
                       .arg(QString::fromLatin1(kept.toHex()))
                       .arg(write.offset)
                       .arg(QString::fromLatin1(write.bytes.toHex())));
        return exitcode::FAILED;
    }
    result.insert("coefficientAfter", coefficient(*request, link.GetEeprom()));
    result.insert("readingAfter", reading(*request, after));
    printResult(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return exitcode::OK;
}
