#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/eeprom_transfer.h"
#include "cli/link_session.h"
#include "params/eeprom_file.h"

int runReadEeprom(LinkSession& session, const CliOptions& options) {
    const QString& path = options.commandArguments.first();
    QString error;
    if (!eepromtransfer::read(session, error)) {
        printError(error);
        return exitcode::FAILED;
    }
    if (!EepromFile::save(path, session.link().GetEeprom())) {
        printError(QStringLiteral("cannot write %1").arg(path));
        return exitcode::FAILED;
    }
    return exitcode::OK;
}
