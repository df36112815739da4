/*
 * Holds the command-line tool's commands in one constant table and looks them up by name. Each
 * entry joins the texts that describe a command, the rules for its arguments and options, and a
 * pointer to the function that carries it out. Which of the two function pointers is set tells a
 * caller whether the command works on an open link or runs from its options alone. The lookup
 * hands out pointers into the table itself, so both functions share the one list, which is not
 * changed after it is built.
 */
#include "cli/commands.h"

// The reference and the element addresses behind it stay valid until static objects are destroyed
// at exit, so callers may keep a pointer to an entry without owning it.
const QList<CliCommand>& cliCommands() {
    // Built once, on the first call. Entries are filled by position, so a field added or moved in
    // CliCommand shifts the values here, and neighbouring bools or ints can swap without a compile
    // error. Trailing fields left out take their defaults: snapshot ends in 0, false, false, true,
    // that is no optional argument, no dry run, no config, but cycles, while params stops after 1,
    // its one optional FILE. CHECKS_OWN_ARGUMENTS is -1, so it must be told apart before a count
    // is compared. Summaries may hold UTF-8 characters such as the arrow in write-eeprom.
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
        {"params", "[FILE]",
         "Print every parameter of the EEPROM as one JSON object on one line, read from the board, or "
         "from the parameter file FILE (then no port is needed).",
         0, false, false, nullptr, &runParams, 1},
        {"write-eeprom", "FILE [--dry-run]",
         "Write the parameter file FILE to the board's EEPROM: lists the parameters that differ (key: "
         "board value → file value), stops there with --dry-run, otherwise saves the board's parameters "
         "as a backup, writes all 512 bytes, reads them back and fails unless the board holds the file.",
         1, false, false, &runWriteEeprom, nullptr, 0, true},
        {"upgrade", "FILE",
         "Upload a firmware image (sent byte for byte, 64 bytes a packet, at most 65535 packets) as the "
         "board asks for it; progress on stderr. Exits 0 once the board reports the upgrade successful.",
         1, false, false, &runUpgrade, nullptr},
        {"set-access-code", "",
         "Read a new access code for the window's traffic log from standard input and store only its "
         "salted hash. Needs no port.",
         0, false, false, nullptr, &runSetAccessCode},
        {"scan", "[--json]",
         "Ask every address of the bus (0x16 to 0x1e) once and list the boards that answered: address, "
         "software version, serial number and series count; with --json as one JSON array on one line.",
         0, false, true, &runScan, nullptr},
        {"bridge", "--config FILE",
         "Poll every board of the serial lines FILE names and publish each board's state to an MQTT "
         "broker, with Home Assistant discovery, until interrupted (exit 0). Needs no --port.",
         0, false, false, nullptr, &runBridge, 0, false, true},
        {"health", "JOURNAL.csv... [--json]",
         "The pack's health from history journals of the window or read --csv files, read in the order "
         "given, in any size: each cell's internal resistance with its spread (once the current has swung "
         "enough), its deviation from the mean cell and how often it was the highest and the lowest, the "
         "weakest cell and why, Wh and Ah charged and discharged and equivalent full cycles. Needs no port.",
         CHECKS_OWN_ARGUMENTS, false, true, nullptr, &runHealth},
        {"calibrate", "cell N MILLIVOLTS | temp K CELSIUS | current MILLIAMPS | clear-offset",
         "Calibrate against a meter: read the board once, compute the channel's new coefficient from "
         "the true value (cell 1 to 32, sensor 1 to 8, the pack current) as the calibration page does, "
         "write it, read again and print old and new coefficient and reading as JSON. clear-offset "
         "zeroes the high byte of the current offset.",
         CHECKS_OWN_ARGUMENTS, false, false, &runCalibrate, nullptr},
        {"switch", "NAME on|off",
         "Switch a function of the board on or off: charge-mos, discharge-mos, pre-charge and "
         "pre-discharge are bits 0 to 3 of the EEPROM's switch byte (only that bit is written, the others "
         "are kept as the board holds them, and the byte is read back), heating and balancing have "
         "commands of their own. Prints the state the board reports afterwards as JSON and fails unless "
         "it is the one asked for.",
         2, false, false, &runSwitch, nullptr},
        {"set", "KEY VALUE",
         "Write one parameter: KEY is a key that params prints, VALUE as params prints it (an integer in "
         "the field's unit, a text, a date yyyy-MM-dd or a choice's item). Only the field's bits are "
         "written, the others of its bytes are kept as the board holds them; the field is read back, "
         "printed as JSON, and the command fails unless the board holds VALUE.",
         2, false, false, &runSet, nullptr},
        {"snapshot", "FILE [--cycles N]",
         "Write a support snapshot of the board to FILE (JSON): when, with which Kelvane version and "
         "connection settings, the board's software version, serial number, parameters and front-end "
         "registers, the raw replies of N read cycles (10 unless given) with their times, and the last "
         "500 lines of log.txt in the working directory (without it, this run's own diagnostic lines). "
         "kelvane-board-sim --snapshot FILE serves that board again.",
         1, false, false, &runSnapshot, nullptr, 0, false, false, true},
    };
    // Handed out by reference, since findCliCommand returns the address of an element and needs
    // the list to outlive its own call.
    return commands;
}

// Compares the whole name, case included: "read" finds read and not read-eeprom, "Read" finds
// nothing. The first match wins, so a second entry of the same name would never be reached. Names
// have to stay ASCII for the Latin-1 comparison to hold.
const CliCommand* findCliCommand(const QString& name) {
    for (const CliCommand& command : cliCommands()) {
        if (name == QLatin1String(command.name))
            return &command;
    }
    // An unknown or empty name ends here, so the result has to be checked before it is used.
    return nullptr;
}
