/*
 * Reads an access code from standard input and stores it in the settings; command arguments are
 * ignored.
 */
#include "cli/commands.h"
#include "cli/console.h"
#include "upgrade/access_code.h"

#include <QTextStream>
#include <cstdio>
#include <termios.h>
#include <unistd.h>

namespace {

// Reads one line from standard input; on a terminal it asks for it and does not echo it.
QString readCode() {
    termios saved{};
    // Without the saved settings there would be nothing to restore, so if they cannot be read the
    // input is treated like a pipe.
    const bool terminal = ::isatty(STDIN_FILENO) == 1 && ::tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios hidden = saved;
        // Only echo goes off; line editing stays. TCSAFLUSH also discards what was typed before
        // the prompt.
        hidden.c_lflag &= ~static_cast<tcflag_t>(ECHO);
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &hidden);
        std::fprintf(stderr, "New access code: ");
        std::fflush(stderr);
    }
    QTextStream in(stdin);
    const QString code = in.readLine();
    if (terminal) {
        ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
        // The user's Enter was not echoed either, so the line is ended here.
        std::fputc('\n', stderr);
    }
    return code;
}

} // namespace

int runSetAccessCode(const CliOptions&) {
    const QString code = readCode();
    // An empty line and the end of input look alike here; neither replaces the stored code.
    if (code.isEmpty()) {
        printError(QStringLiteral("no access code on standard input"));
        return exitcode::FAILED;
    }
    if (!accesscode::store(code)) {
        printError(QStringLiteral("cannot write the access code to the settings store"));
        return exitcode::FAILED;
    }
    printResult(QStringLiteral("access code stored"));
    return exitcode::OK;
}
