/*
 * Reads the board's parameters and saves them to the named file, which is not touched until the
 * read has succeeded, so a failed read leaves an earlier file as it was.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "params/eeprom_file.h"
#include "session/parameter_jobs.h"

int runReadEeprom(LinkSession& session, const CliOptions& options) {
    const QString& path = options.commandArguments.first();
    ParameterReadJob read;
    if (!session.runToEnd(read))
        return exitcode::FAILED;
    QString reason;
    if (!EepromFile::save(path, session.board().image().bytes(), &reason)) {
        printError(QStringLiteral("cannot write %1: %2").arg(path, reason));
        return exitcode::FAILED;
    }
    return exitcode::OK;
}
