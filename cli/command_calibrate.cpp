/*
 * Turns the words of the command into one Request, runs it as a CalibrationJob and prints the
 * coefficient and reading before and after as one JSON object. parseRequest chooses the channel by
 * the first word and the number of words; bounded then checks each number against the Argument
 * that describes it. The parsers share one error string, which starts as the usage and is replaced
 * when a particular argument is refused. The job is built only once parsing has succeeded.
 */
#include "calibration/calibration_plan.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "session/calibration_job.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <cmath>
#include <limits>
#include <optional>

namespace {

using calibration::Channel;
using calibration::Request;

const char* const USAGE =
    "usage: calibrate cell N MILLIVOLTS | temp K CELSIUS | current MILLIAMPS | clear-offset";

// One argument of the command: what it is (as the messages name it), the unit it is counted in,
// and its range.
struct Argument {
    // Opens the message, article included, as in "the cell must be an integer from 1 to ...".
    const char* name;
    // Empty for a count; otherwise the unit's symbol and its name in words, and, when a meter may
    // show the value in the unit a thousand times larger, that unit's symbol.
    const char* unit;
    const char* unitInWords;
    const char* thousandfold;
    // Both bounds are allowed values. They are 64 bits wide like the parsed number, so 3000000000
    // is compared as itself and refused instead of wrapping first.
    qint64 low;
    qint64 high;
};

const Argument CELL{"the cell", "", "", "", 1, calibration::CELLS};
const Argument SENSOR{"the sensor", "", "", "", 1, calibration::SENSORS};
const Argument VOLTAGE{"the true voltage", "mV", "millivolts", "V", 1, std::numeric_limits<uint16_t>::max()};
const Argument TEMPERATURE{"the true temperature",
                           "℃",
                           "degrees Celsius",
                           "",
                           std::numeric_limits<int8_t>::min(),
                           std::numeric_limits<int8_t>::max()};
// The range runs through 0, which low and high cannot leave out; parseCurrent refuses it
// afterwards.
const Argument CURRENT{"the true current",
                       "mA",
                       "milliamps",
                       "A",
                       std::numeric_limits<int32_t>::min(),
                       std::numeric_limits<int32_t>::max()};

// A meter shows fractions; the board takes whole units of the argument.
QString fractionRefused(const Argument& argument, const QString& text) {
    // For VOLTAGE and "3301.5": the true voltage takes whole millivolts, not "3301.5": round it to
    // whole mV (1 V = 1000 mV). All four strings go into one arg() call, so a %1 typed by the user
    // stays plain text.
    QString refusal = QStringLiteral("%1 takes whole %2, not \"%3\": round it to whole %4")
                          .arg(QString::fromUtf8(argument.name), QString::fromUtf8(argument.unitInWords),
                               text, QString::fromUtf8(argument.unit));
    // Helps whoever typed the number as the meter shows it, 3.301 instead of 3301. An argument
    // without a larger unit gets no such hint.
    if (*argument.thousandfold)
        refusal += QStringLiteral(" (1 %1 = 1000 %2)")
                       .arg(QString::fromUtf8(argument.thousandfold), QString::fromUtf8(argument.unit));
    return refusal;
}

// The typed text is filled in last, so a % sequence in it is not mistaken for a place still to be
// filled.
QString outOfRange(const Argument& argument, const QString& text) {
    const QString unit = QString::fromUtf8(argument.unit);
    return QStringLiteral("%1%2 must be an integer from %3 to %4, not \"%5\"")
        .arg(QString::fromUtf8(argument.name), unit.isEmpty() ? QString() : QStringLiteral(" in ") + unit)
        .arg(argument.low)
        .arg(argument.high)
        .arg(text);
}

// "12.5" is a fraction; "12.0" is not, since cutting off its decimals changes nothing, and neither
// are "abc" or "inf".
bool isFraction(const QString& text) {
    bool ok = false;
    const double value = text.toDouble(&ok);
    return ok && std::isfinite(value) && std::trunc(value) != value;
}

// The argument's value; otherwise error says which argument and what it takes.
std::optional<int> bounded(const QString& text, const Argument& argument, QString& error) {
    bool ok = false;
    // Takes plain decimal integers only: empty text, "12.0", "0x10" and numbers beyond 64 bits
    // clear ok and are refused below.
    const qint64 value = text.toLongLong(&ok, 10);
    if (ok && value >= argument.low && value <= argument.high)
        return static_cast<int>(value);
    // Advice to round makes sense only for a measured value; a count such as cell "1.5" gets the
    // range message.
    error = *argument.unit && isFraction(text) ? fractionRefused(argument, text) : outOfRange(argument, text);
    return std::nullopt;
}

// When bounded yields nothing it has already set the message; a zero passes its range and gets its
// message here. The request's number stays 0, as a current has none to choose.
std::optional<Request> parseCurrent(const QString& text, QString& error) {
    const auto milliamps = bounded(text, CURRENT, error);
    if (milliamps && *milliamps == 0)
        error = QStringLiteral("the true current must not be 0 mA: a current of 0 scales nothing");
    if (!milliamps || *milliamps == 0)
        return std::nullopt;
    return Request{Channel::Current, 0, *milliamps};
}

// Needs three words, which parseRequest has checked. With "cell 3 3301" the request is cell 3,
// true value 3301. The number is checked before the value, so if both are wrong the message names
// the number.
std::optional<Request> parseChannel(Channel channel, const QStringList& arguments, QString& error) {
    const bool cell = channel == Channel::Cell;
    const auto number = bounded(arguments[1], cell ? CELL : SENSOR, error);
    if (!number)
        return std::nullopt;
    const auto value = bounded(arguments[2], cell ? VOLTAGE : TEMPERATURE, error);
    if (!value)
        return std::nullopt;
    return Request{channel, *number, *value};
}

// The true values a meter gives: a cell above 0 mV, a sensor's whole degrees, a current other
// than 0. error is the usage, or which argument is out of its range.
std::optional<Request> parseRequest(const QStringList& arguments, QString& error) {
    // Remains the message for an unknown word or a wrong number of words. After a success the text
    // is still there and means nothing.
    error = QLatin1String(USAGE);
    // value(0) yields an empty string for an empty list, so a command without words also ends in
    // the usage.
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
    // Placed after the switch instead of in a default case, so that a compiler can still warn
    // about a Channel the switch does not name.
    return QStringLiteral("clear-offset");
}

// Keys that do not apply are left out: a current has no number, and clear-offset has neither
// number nor trueValue.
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
    // Taken from the board's image as it stands after the job, whereas the values before were kept
    // by the job itself; this must stay behind runToEnd.
    result.insert("coefficientAfter", calibration::coefficient(*request, session.board().image().bytes()));
    result.insert("readingAfter", calibration::reading(*request, calibrate.readBack()));
    printResult(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    return exitcode::OK;
}
