#pragma once

#include "session/port_choice.h"

#include <QString>
#include <QStringList>
#include <cstdint>

// What the command line asks for; every connection option not given comes from the stored
// connection settings.
struct CliOptions {
    QString portName;
    SerialParameters parameters;
    uint8_t address = 0;
    bool log = false;
    QString command;
    QStringList commandArguments;
    // Repeat period of a repeatable command; 0 runs it once.
    double everySeconds = 0;
    bool json = false;
    bool readOnly = false;
    // Show what a write would change, write nothing.
    bool dryRun = false;
    // Where a repeatable command records its cycles; empty for none.
    QString csvFile;
    QString workbookFile;
    // The bridge's configuration.
    QString configFile;
    // Read cycles of a snapshot; 0 when not given.
    int cycles = 0;
};

enum class ParseOutcome { Run, ShowHelp, Error };

struct ParseResult {
    ParseOutcome outcome = ParseOutcome::Error;
    CliOptions options;
    QString text; // the help text or the error message
};

ParseResult parseCommandLine(const QStringList& arguments, const ConnectionSettings& stored);
