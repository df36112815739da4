/*
 * Prints a parameter set as JSON from one of two sources. A file or a fresh read of the board
 * fills the same bulkwrite::Image, and from there the conversion is shared. The LinkSession is
 * created here, and only when no file is named, so a saved file can be shown with no port
 * configured.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "cli/link_session.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/parameter_json.h"
#include "session/parameter_jobs.h"

#include <QJsonDocument>

namespace {

// Sets image only on success and error only on failure.
bool readFromBoard(const CliOptions& options, bulkwrite::Image& image, QString& error) {
    LinkSession session(options.portName, options.parameters, options.address);
    if (!session.open(error))
        return false;
    ParameterReadJob read;
    const JobResult result = session.run(read);
    if (!result.ok()) {
        error = session.describe(result);
        return false;
    }
    // The session ends with this function, so the caller gets a copy of the bytes.
    image = session.board().image().copy();
    return true;
}

} // namespace

// From a parameter file without a port, from the board otherwise.
int runParams(const CliOptions& options) {
    bulkwrite::Image image{};
    if (!options.commandArguments.isEmpty()) {
        const QString& path = options.commandArguments.first();
        const QString problem = inputFileProblem(path);
        if (!problem.isEmpty()) {
            printError(problem);
            return exitcode::FAILED;
        }
        if (!EepromFile::load(path, image.data())) {
            printError(
                QStringLiteral("%1 is not a parameter file (exactly 1024 hexadecimal digits)").arg(path));
            return exitcode::FAILED;
        }
    } else {
        // Checked before opening, so the user is pointed to --port instead of being told that a
        // nameless port failed to open.
        if (options.portName.isEmpty()) {
            printError(QStringLiteral("no port given and none stored (use --port)"));
            return exitcode::USAGE;
        }
        QString error;
        if (!readFromBoard(options, image, error)) {
            printError(error);
            return exitcode::FAILED;
        }
    }
    printResult(
        QString::fromUtf8(QJsonDocument(parametersJson(image.data())).toJson(QJsonDocument::Compact)));
    return exitcode::OK;
}
