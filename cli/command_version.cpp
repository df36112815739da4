/*
 * Runs a VersionJob on the open session and prints its text; runToEnd reports failures itself.
 */
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "session/read_cycle_job.h"

int runVersion(LinkSession& session, const CliOptions&) {
    VersionJob version;
    if (!session.runToEnd(version))
        return exitcode::FAILED;
    printResult(version.text());
    return exitcode::OK;
}
