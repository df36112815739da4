#include "calibration/calibration_plan.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "session/calibration_job.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <limits>
#include <optional>

namespace {

using calibration::Channel;
using calibration::Request;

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
    CalibrationJob calibrate(*request, {true, true});
    if (!session.runToEnd(calibrate))
        return exitcode::FAILED;
    QJsonObject result = describe(*request, calibrate.plannedWrite().offset);
    result.insert("coefficientBefore", calibrate.coefficientBefore());
    result.insert("readingBefore", calibrate.readingBefore());
    result.insert("coefficientAfter", calibration::coefficient(*request, session.board().image().bytes()));
    result.insert("readingAfter", calibration::reading(*request, calibrate.readBack()));
    printResult(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return exitcode::OK;
}
