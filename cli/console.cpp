#include "cli/console.h"

#include <QtGlobal>
#include <cstdio>

namespace {

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

void mirror(QtMsgType, const QMessageLogContext&, const QString& message) {
    std::fprintf(stderr, "%s\n", qUtf8Printable(message));
}

} // namespace

void printResult(const QString& text) {
    std::fprintf(stdout, "%s\n", qUtf8Printable(text));
    std::fflush(stdout);
}

void printError(const QString& text) {
    std::fprintf(stderr, "kelvane-cli: %s\n", qUtf8Printable(text));
}

void installDiagnostics(bool mirrorToStderr) {
    qInstallMessageHandler(mirrorToStderr ? &mirror : &discard);
}
