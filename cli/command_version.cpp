#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "monitor/live_data.h"

int runVersion(LinkSession& session, const CliOptions&) {
    QString text;
    bool answered = false;
    session.link().ReadVersion(session.address());
    const bool drained = session.runToEnd([&](uint8_t cmd, const uint8_t* reply) {
        if (cmd != CMD_READ_VERSION)
            return;
        text = livedata::decodeVersion(reply);
        answered = true;
    });
    if (!drained)
        return exitcode::FAILED;
    if (!answered) {
        printError(QStringLiteral("the board's version reply was malformed"));
        return exitcode::FAILED;
    }
    printResult(text);
    return exitcode::OK;
}
