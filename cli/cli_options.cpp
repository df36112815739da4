/*
 * Turns the argument list into a ParseResult, starting from the stored connection settings and
 * letting each given option replace its own value. The readers share one convention: an empty
 * string means success or an absent option, other text is the error, and the first error in their
 * order is reported. readCommand runs last because it weighs the command's table entry against
 * values the earlier steps put into CliOptions. Negative numbers are disguised before Qt's parser
 * sees them and restored when the positional arguments are taken out.
 */
#include "cli_options.h"

#include "cli/commands.h"

#include <QCommandLineParser>
#include <QRegularExpression>
#include <algorithm>

namespace {

// A day: keeps the period in milliseconds well inside a timer's range.
constexpr int MAX_EVERY_SECONDS = 86400;
constexpr int MAX_CYCLES = 1000;

// An option with a value name takes a value and one without is a flag; takesValue relies on that
// difference. An option must also stand in the list handed to addOptions, since the parser refuses
// arguments it was not told about.
const QCommandLineOption PORT({"p", "port"}, "Serial port (path or system name).", "PATH");
const QCommandLineOption BAUD("baud", "Baud rate.", "N");
const QCommandLineOption DATA_BITS("data-bits", "Data bits: 7 or 8.", "BITS");
const QCommandLineOption PARITY("parity", "Parity: none, odd or even.", "PARITY");
const QCommandLineOption STOP_BITS("stop-bits", "Stop bits: 1 or 2.", "BITS");
const QCommandLineOption ADDRESS("address", "Board address, 0x16 to 0x1e.", "ADDR");
const QCommandLineOption LOG("log", "Mirror the link's diagnostic lines to stderr.");
const QCommandLineOption EVERY("every", "Repeat a repeatable command every SECONDS until interrupted.",
                               "SECONDS");
const QCommandLineOption JSON("json", "Print the result as JSON (ports, scan, health).");
const QCommandLineOption DRY_RUN("dry-run", "Show what write-eeprom would change; write nothing.");
const QCommandLineOption CSV("csv", "Append each cycle of a repeatable command to FILE as a CSV row.",
                             "FILE");
const QCommandLineOption READ_ONLY("read-only",
                                   "Write nothing to the board: write-eeprom, set, switch, calibrate and "
                                   "upgrade are refused (also when the stored setting ReadOnly is true).");
const QCommandLineOption CONFIG("config", "The configuration FILE of the bridge.", "FILE");
const QCommandLineOption CYCLES("cycles", "Read cycles a snapshot records (10 unless given).", "N");
const QCommandLineOption XLSX("xlsx", "Write the cycles of a repeatable command to the workbook FILE.",
                              "FILE");

QString commandList() {
    QString text = QStringLiteral("\nCommands:\n");
    // The arg() call with several strings fills its places in one pass, so a "%1" inside a summary
    // would not be taken for another place.
    for (const CliCommand& command : cliCommands())
        text += QStringLiteral("  %1 %2\n      %3\n")
                    .arg(QLatin1String(command.name), QLatin1String(command.arguments),
                         QString::fromUtf8(command.summary));
    return text;
}

// Each reader leaves the value alone when its option is absent and returns an error text when the
// given value is unusable.
QString readBaud(const QCommandLineParser& parser, SerialParameters& p) {
    if (!parser.isSet(BAUD))
        return {};
    bool ok = false;
    const int baud = parser.value(BAUD).toInt(&ok);
    // toInt clears ok for text that is no number and for one too large for an int. Any positive
    // rate passes; whether the port supports it is not tested here.
    if (!ok || baud <= 0)
        return QStringLiteral("invalid baud rate \"%1\"").arg(parser.value(BAUD));
    p.baudRate = baud;
    return {};
}

QString readDataBits(const QCommandLineParser& parser, SerialParameters& p) {
    if (!parser.isSet(DATA_BITS))
        return {};
    const QString value = parser.value(DATA_BITS);
    if (value == QLatin1String("7"))
        p.dataBits = QSerialPort::Data7;
    else if (value == QLatin1String("8"))
        p.dataBits = QSerialPort::Data8;
    else
        return QStringLiteral("invalid data bits \"%1\" (7 or 8)").arg(value);
    return {};
}

QString readParity(const QCommandLineParser& parser, SerialParameters& p) {
    if (!parser.isSet(PARITY))
        return {};
    // Lower-cased only for matching, so "Even" works; the error text quotes what was typed.
    const QString value = parser.value(PARITY).toLower();
    if (value == QLatin1String("none"))
        p.parity = QSerialPort::NoParity;
    else if (value == QLatin1String("odd"))
        p.parity = QSerialPort::OddParity;
    else if (value == QLatin1String("even"))
        p.parity = QSerialPort::EvenParity;
    else
        return QStringLiteral("invalid parity \"%1\" (none, odd or even)").arg(parser.value(PARITY));
    return {};
}

QString readStopBits(const QCommandLineParser& parser, SerialParameters& p) {
    if (!parser.isSet(STOP_BITS))
        return {};
    const QString value = parser.value(STOP_BITS);
    if (value == QLatin1String("1"))
        p.stopBits = QSerialPort::OneStop;
    else if (value == QLatin1String("2"))
        p.stopBits = QSerialPort::TwoStop;
    else
        return QStringLiteral("invalid stop bits \"%1\" (1 or 2)").arg(value);
    return {};
}

QString readAddress(const QCommandLineParser& parser, uint8_t& address) {
    if (!parser.isSet(ADDRESS))
        return {};
    bool ok = false;
    // Base 0 lets the prefix decide: "0x16" and "22" give the same address, while "16" is decimal
    // and means 0x10.
    const uint value = parser.value(ADDRESS).toUInt(&ok, 0);
    // The limit is tested before the cast to one byte. Without it 0x116 would be cut to 0x16 and
    // pass for another address.
    if (!ok || value > 0xff || !protocol::isValidAddress(static_cast<uint8_t>(value)))
        return QStringLiteral("invalid address \"%1\" (0x16 to 0x1e)").arg(parser.value(ADDRESS));
    address = static_cast<uint8_t>(value);
    return {};
}

QString readCycles(const QCommandLineParser& parser, CliOptions& options) {
    if (!parser.isSet(CYCLES))
        return {};
    bool ok = false;
    const int cycles = parser.value(CYCLES).toInt(&ok);
    // Zero must be refused, because 0 in options.cycles means the option was not given.
    if (!ok || cycles < 1 || cycles > MAX_CYCLES)
        return QStringLiteral("invalid number of cycles \"%1\" (1 to %2)")
            .arg(parser.value(CYCLES))
            .arg(MAX_CYCLES);
    options.cycles = cycles;
    return {};
}

QString readEvery(const QCommandLineParser& parser, CliOptions& options) {
    if (!parser.isSet(EVERY))
        return {};
    bool ok = false;
    const double seconds = parser.value(EVERY).toDouble(&ok);
    if (!ok || !(seconds > 0) || seconds > MAX_EVERY_SECONDS)
        return QStringLiteral("invalid period \"%1\" (seconds above 0, at most %2)")
            .arg(parser.value(EVERY))
            .arg(MAX_EVERY_SECONDS);
    options.everySeconds = seconds;
    return {};
}

// The parser would take "-5" or "-5.5" for options; a meter's negative reading is a value. It passes
// the parser with a minus sign that no option starts with. The argument after an option that takes
// a value is that value already and stays as it is.
const QChar MINUS_SIGN(0x2212);

// Tells whether the argument is exactly an option's name, "-p" or "--port", that expects its value
// in the next argument. "--port=NAME" does not match, as it already carries its value.
bool takesValue(const QString& argument, const QList<QCommandLineOption>& options) {
    return std::any_of(options.cbegin(), options.cend(), [&argument](const QCommandLineOption& option) {
        if (option.valueName().isEmpty())
            return false;
        const QStringList names = option.names();
        return std::any_of(names.cbegin(), names.cend(), [&argument](const QString& name) {
            return argument == (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name;
        });
    });
}

// Works on its own copy of the list and starts at 1, because the first entry is the program name.
// In "set KEY -5" the last argument is disguised; in "--every -5" it stays, so readEvery can
// refuse it and quote it as typed.
QStringList protectNegativeNumbers(QStringList arguments, const QList<QCommandLineOption>& options) {
    // Matches a minus followed by a digit, or by a point and a digit: "-5", "-5.5" and "-.5", but
    // not "-p" or "--every".
    static const QRegularExpression negativeNumber(QStringLiteral("^-\\.?[0-9]"));
    for (int index = 1; index < arguments.size(); ++index) {
        QString& argument = arguments[index];
        if (negativeNumber.match(argument).hasMatch() && !takesValue(arguments[index - 1], options))
            argument[0] = MINUS_SIGN;
    }
    return arguments;
}

// Undoes the disguise on positional arguments. A U+2212 typed by the user at the start of an
// argument becomes a plain minus as well.
QStringList restoreNegativeNumbers(QStringList arguments) {
    for (QString& argument : arguments) {
        if (argument.startsWith(MINUS_SIGN))
            argument[0] = QLatin1Char('-');
    }
    return arguments;
}

QString readCommand(const QCommandLineParser& parser, CliOptions& options) {
    QStringList positional = restoreNegativeNumbers(parser.positionalArguments());
    if (positional.isEmpty())
        return QStringLiteral("no command given");
    // takeFirst also removes the name, so what remains in positional is the command's own
    // arguments.
    options.command = positional.takeFirst();
    const CliCommand* command = findCliCommand(options.command);
    if (!command)
        return QStringLiteral("unknown command \"%1\"").arg(options.command);
    // With argumentCount 1 and optionalArguments 1, one or two arguments pass and none or three
    // give the usage text. A command marked CHECKS_OWN_ARGUMENTS gets its arguments uncounted.
    if (command->argumentCount != CHECKS_OWN_ARGUMENTS &&
        (positional.size() < command->argumentCount ||
         positional.size() > command->argumentCount + command->optionalArguments))
        return QStringLiteral("usage: %1 %2")
            .arg(QLatin1String(command->name), QLatin1String(command->arguments));
    options.commandArguments = positional;
    // everySeconds is above 0 only after readEvery accepted a value, so this test depends on
    // readEvery having run before.
    if (options.everySeconds > 0 && !command->repeatable)
        return QStringLiteral("--every does not go with %1").arg(QLatin1String(command->name));
    // A file name given as an empty string counts as not given.
    if ((!options.csvFile.isEmpty() || !options.workbookFile.isEmpty()) && !command->repeatable)
        return QStringLiteral("--csv and --xlsx do not go with %1").arg(QLatin1String(command->name));
    if (options.json && !command->json)
        return QStringLiteral("--json does not go with %1").arg(QLatin1String(command->name));
    if (options.dryRun && !command->takesDryRun)
        return QStringLiteral("--dry-run does not go with %1").arg(QLatin1String(command->name));
    if (options.cycles > 0 && !command->takesCycles)
        return QStringLiteral("--cycles does not go with %1").arg(QLatin1String(command->name));
    // One comparison catches both wrong cases: a file is missing though the command needs it (true
    // == true), or one is given though the command takes none (false == false).
    if (options.configFile.isEmpty() == command->takesConfig)
        return command->takesConfig
                   ? QStringLiteral("usage: %1 %2")
                         .arg(QLatin1String(command->name), QLatin1String(command->arguments))
                   : QStringLiteral("--config does not go with %1").arg(QLatin1String(command->name));
    // Only a command with a run function needs a port; the others pass without one.
    if (command->run && options.portName.isEmpty())
        return QStringLiteral("no port given and none stored (use --port)");
    return {};
}

} // namespace

// The arguments must begin with the program name, as QCoreApplication::arguments() gives them. The
// result starts out as ParseOutcome::Error, so the failing returns only have to set the text.
ParseResult parseCommandLine(const QStringList& arguments, const ConnectionSettings& stored) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Talks to the battery management board over its serial line.") + commandList());
    const QCommandLineOption help = parser.addHelpOption();
    const QList<QCommandLineOption> known = {PORT,    BAUD, DATA_BITS, PARITY,    STOP_BITS,
                                             ADDRESS, LOG,  EVERY,     JSON,      DRY_RUN,
                                             CSV,     XLSX, CONFIG,    READ_ONLY, CYCLES};
    parser.addOptions(known);
    parser.addPositionalArgument(QStringLiteral("command"), QStringLiteral("What to do (see Commands)."),
                                 QStringLiteral("COMMAND [ARGUMENTS]"));

    ParseResult result;
    // parse() reports failure to the caller, where process() would print the message and end the
    // program itself.
    if (!parser.parse(protectNegativeNumbers(arguments, known))) {
        result.text = parser.errorText();
        return result;
    }
    // Tested before the command is read, so --help works without a command or a port. An unknown
    // option beside it is still an error, because parse() has failed by then.
    if (parser.isSet(help)) {
        result.outcome = ParseOutcome::ShowHelp;
        result.text = parser.helpText();
        return result;
    }

    CliOptions& options = result.options;
    // The stored values go in first; the readers below overwrite only what was given and valid.
    options.portName = parser.isSet(PORT) ? parser.value(PORT) : stored.portName;
    options.parameters = SerialParameters::fromSettings(stored);
    options.address = static_cast<uint8_t>(settingsstore::batteryAddress(stored));
    options.log = parser.isSet(LOG);
    options.json = parser.isSet(JSON);
    options.dryRun = parser.isSet(DRY_RUN);
    // The option can only switch read-only on: a stored true cannot be lifted from the command
    // line.
    options.readOnly = parser.isSet(READ_ONLY) || stored.readOnly;
    // value() gives an empty string for an option that is absent and has no default, which is how
    // CliOptions marks no file.
    options.csvFile = parser.value(CSV);
    options.workbookFile = parser.value(XLSX);
    options.configFile = parser.value(CONFIG);
    // The braces call the readers from left to right, and all of them run before the loop looks at
    // the first text. readCommand therefore sees the values already stored, and runs even after a
    // reader has failed; the loop then returns the earliest error. Keep readCommand last.
    for (const QString& error :
         {readBaud(parser, options.parameters), readDataBits(parser, options.parameters),
          readParity(parser, options.parameters), readStopBits(parser, options.parameters),
          readAddress(parser, options.address), readEvery(parser, options), readCycles(parser, options),
          readCommand(parser, options)}) {
        if (!error.isEmpty()) {
            result.text = error;
            return result;
        }
    }
    result.outcome = ParseOutcome::Run;
    return result;
}
