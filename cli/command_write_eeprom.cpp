#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/eeprom_transfer.h"
#include "cli/input_file.h"
#include "cli/link_session.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/parameter_backup.h"

namespace {

// The values of text fields come from a file or the board as they are: escaped for the terminal.
QStringList describeByKey(const QVector<bulkwrite::Difference>& differences) {
    QStringList lines;
    for (bulkwrite::Difference difference : differences) {
        difference.expected = escapedForTerminal(difference.expected);
        difference.actual = escapedForTerminal(difference.actual);
        lines << bulkwrite::describe(difference,
                                     difference.field ? QLatin1String(difference.field->key) : QString());
    }
    return lines;
}

int fail(const QString& text) {
    printError(text);
    return exitcode::FAILED;
}

} // namespace

// Shows what would change (board value → file value), then writes the file with a backup of the
// board's parameters first, reads every block back and compares.
int runWriteEeprom(LinkSession& session, const CliOptions& options) {
    const QString& path = options.commandArguments.first();
    const QString problem = inputFileProblem(path);
    if (!problem.isEmpty())
        return fail(problem + QStringLiteral("; nothing was written"));
    bulkwrite::Image file{};
    if (!EepromFile::load(path, file.data()))
        return fail(QStringLiteral("%1 is not a parameter file (exactly 1024 hexadecimal digits); nothing "
                                   "was written")
                        .arg(path));
    QString error;
    if (!eepromtransfer::read(session, error))
        return fail(error);
    const bulkwrite::Image board = bulkwrite::copyOf(session.link().GetEeprom());
    for (const QString& line : describeByKey(bulkwrite::compare(board.data(), file.data())))
        printResult(line);
    if (options.dryRun)
        return exitcode::OK;

    const QString backup =
        parameterbackup::save(parameterbackup::windowProgramDirectory(), board.data(), session.address());
    if (backup.isEmpty())
        return fail(QStringLiteral("cannot save a backup of the board's parameters; nothing was written"));
    printResult(QStringLiteral("backup: %1").arg(backup));

    if (!eepromtransfer::write(session, file.data(), error) || !eepromtransfer::read(session, error))
        return fail(error);
    const QVector<bulkwrite::Difference> left = bulkwrite::compare(file.data(), session.link().GetEeprom());
    if (!left.isEmpty())
        return fail(QStringLiteral("the board does not hold what was written (written → board):\n") +
                    describeByKey(left).join(QLatin1Char('\n')));
    printResult(QStringLiteral("written and verified"));
    return exitcode::OK;
}
