#include "cli/commands.h"

const QList<CliCommand>& cliCommands() {
    static const QList<CliCommand> commands = {
        {"version", "", "Print the board's software version.", 0, false, &runVersion},
        {"read-eeprom", "FILE", "Read the 512-byte parameter EEPROM into a parameter file.", 1, false,
         &runReadEeprom},
        {"read", "[--every SECONDS] [--csv FILE] [--xlsx FILE]",
         "Run one read cycle and print every live value as one JSON object on one line (dates as "
         "year-month-day without leading zeros, e.g. 2024-5-1). With --every, read again every SECONDS "
         "until interrupted. --csv and --xlsx record every cycle as a row of the window's history.",
         0, true, &runRead},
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
