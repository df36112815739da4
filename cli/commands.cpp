#include "cli/commands.h"

const QList<CliCommand>& cliCommands() {
    static const QList<CliCommand> commands = {
        {"version", "", "Print the board's software version.", 0, &runVersion},
        {"read-eeprom", "FILE", "Read the 512-byte parameter EEPROM into a parameter file.", 1,
         &runReadEeprom},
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
