/*
 * Parses the command line, looks up the command's row and returns its function's result as the
 * exit status. Help and usage errors end the run before a port is opened, and a command with
 * runWithoutPort gets no session.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    // The stored connection settings belong to the window's program, not to this one.
    settingsstore::setOrganisation(settingsstore::programOrganisation());
    // A note here is printed but does not stop the run.
    const QString settingsNote = settingsstore::outOfRangeNote();
    if (!settingsNote.isEmpty())
        printError(settingsNote);

    // Loaded after setOrganisation, which decides whose stored settings are read.
    const ParseResult parsed = parseCommandLine(app.arguments(), ConnectionSettings::load());
    if (parsed.outcome == ParseOutcome::ShowHelp) {
        printResult(parsed.text);
        return exitcode::OK;
    }
    if (parsed.outcome == ParseOutcome::Error) {
        printError(parsed.text);
        return exitcode::USAGE;
    }
    const CliOptions& options = parsed.options;
    installDiagnostics(options.log);
    const CliCommand* command = findCliCommand(options.command);
    if (command->runWithoutPort)
        return command->runWithoutPort(options);

    LinkSession session(options.portName, options.parameters, options.address);
    // Set before the port opens, so no job can start ahead of it.
    session.board().setReadOnly(options.readOnly);
    QString error;
    if (!session.open(error)) {
        printError(error);
        return exitcode::FAILED;
    }
    return command->run(session, options);
}
