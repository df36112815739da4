#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/link_session.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/parameter_backup.h"
#include "session/parameter_jobs.h"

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

// What would change: board value → file value.
void printDifferences(const uint8_t* board, const uint8_t* file) {
    for (const QString& line : describeByKey(bulkwrite::compare(board, file)))
        printResult(line);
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
    if (options.dryRun) {
        ParameterReadJob read;
        if (!session.runToEnd(read))
            return exitcode::FAILED;
        printDifferences(session.board().image().bytes(), file.data());
        return exitcode::OK;
    }
    ParameterWriteJob write(ParameterWriteJob::replacingWith(file), [&](const uint8_t* board) {
        printDifferences(board, file.data());
        const parameterbackup::Outcome backup =
            parameterbackup::save(parameterbackup::windowProgramDirectory(), board, session.address());
        if (backup.saved())
            printResult(QStringLiteral("backup: %1").arg(backup.path));
        return backup;
    });
    const JobResult result = session.run(write);
    if (!write.differences().isEmpty())
        return fail(QStringLiteral("the board does not hold what was written (written → board):\n") +
                    describeByKey(write.differences()).join(QLatin1Char('\n')));
    if (!result.ok())
        return fail(session.describe(result));
    printResult(QStringLiteral("written and verified"));
    return exitcode::OK;
}
