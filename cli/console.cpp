/*
 * Keeps results on stdout and failures on stderr, so a script can read one without the other, and
 * replaces Qt's message handler for the whole process.
 */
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
    // Flushed per line, since stdout into a pipe is block-buffered and a reader would otherwise
    // wait for the lines of a repeated read.
    std::fflush(stdout);
}

void printError(const QString& text) {
    std::fprintf(stderr, "kelvane-cli: %s\n", qUtf8Printable(text));
}

QString escapedForTerminal(const QString& text) {
    QString escaped;
    for (const QChar c : text) {
        const ushort code = c.unicode();
        if (c == QLatin1Char('\\'))
            escaped += QLatin1String("\\\\");
        else if (c == QLatin1Char('\n'))
            escaped += QLatin1String("\\n");
        else if (c == QLatin1Char('\r'))
            escaped += QLatin1String("\\r");
        else if (c == QLatin1Char('\t'))
            escaped += QLatin1String("\\t");
        else if (code < 0x20 || (code >= 0x7F && code <= 0x9F))
            escaped += QStringLiteral("\\u%1").arg(code, 4, 16, QLatin1Char('0'));
        else
            escaped += c;
    }
    return escaped;
}

void installDiagnostics(bool mirrorToStderr) {
    qInstallMessageHandler(mirrorToStderr ? &mirror : &discard);
}
