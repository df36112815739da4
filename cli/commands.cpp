#include "cli/commands.h"

const QList<CliCommand>& cliCommands() {
    static const QList<CliCommand> commands = {
        {"version", "", "Print the board's software version.", 0, false, false, &runVersion, nullptr},
        {"read-eeprom", "FILE", "Read the 512-byte parameter EEPROM into a parameter file.", 1, false, false,
         &runReadEeprom, nullptr},
        {"read", "[--every SECONDS] [--csv FILE] [--xlsx FILE]",
         "Run one read cycle and print every live value as one JSON object on one line (dates as "
         "year-month-day without leading zeros, e.g. 2024-5-1). With --every, read again every SECONDS "
         "until interrupted. --csv and --xlsx record every cycle as a row of the window's history.",
         0, true, false, &runRead, nullptr},
        {"ports", "[--json]",
         "List the serial ports with what the system knows of each (path, description, manufacturer, "
         "serial number, USB vendor and product id), one per line; with --json as one JSON array on one "
         "line. Needs no port.",
         0, false, true, nullptr, &runPorts},
        {"calibrate", "cell N MILLIVOLTS | temp K CELSIUS | current MILLIAMPS | clear-offset",
         "Calibrate against a meter: read the board once, compute the channel's new coefficient from "
         "the true value (cell 1 to 32, sensor 1 to 8, the pack current) as the calibration page does, "
         "write it, read again and print old and new coefficient and reading as JSON. clear-offset "
         "zeroes the high byte of the current offset. Put -- before a negative value.",
         CHECKS_OWN_ARGUMENTS, false, false, &runCalibrate, nullptr},
    };
    return commands;
}

const CliCommand* findCliCommand(const QString& name) {
    for (const CliCommand& command : cliCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    return nullptr;
}
