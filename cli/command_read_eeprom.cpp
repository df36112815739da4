#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "params/eeprom_file.h"

int runReadEeprom(LinkSession& session, const CliOptions& options) {
    constexpr int BLOCKS = protocol::EEPROM_SIZE / protocol::EEPROM_BLOCK_SIZE;
    const QString& path = options.commandArguments.first();
    SerialPortManager& link = session.link();
    for (int block = 0; block < BLOCKS; ++block)
        link.ReadEeprom(session.address(), static_cast<uint16_t>(block * protocol::EEPROM_BLOCK_SIZE));
    int blocksTaken = 0;
    const LinkSession::Outcome outcome = session.run([&](uint8_t cmd, const uint8_t*) {
        if (cmd == CMD_READ_EEPROM)
            ++blocksTaken;
    });
    if (outcome != LinkSession::Outcome::Done) {
        printError(session.describe(outcome));
        return exitcode::FAILED;
    }
    // A block answered with the wrong length ends its request without reaching the image.
    if (blocksTaken < BLOCKS) {
        printError(QStringLiteral("the board answered only %1 of %2 blocks").arg(blocksTaken).arg(BLOCKS));
        return exitcode::FAILED;
    }
    if (!EepromFile::save(path, link.GetEeprom())) {
        printError(QStringLiteral("cannot write %1").arg(path));
        return exitcode::FAILED;
    }
    return exitcode::OK;
}
