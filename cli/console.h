#pragma once

#include <QString>

// Results go to stdout, one-line failures to stderr.
void printResult(const QString& text);
void printError(const QString& text);

// A text from a file or the board made safe for a terminal, escaped as in a JSON string: control
// characters (C0, DEL and C1, which hold the terminal's escape sequences) and the backslash.
QString escapedForTerminal(const QString& text);

// Without --log the link's diagnostic lines are discarded; with it they are mirrored to stderr.
void installDiagnostics(bool mirrorToStderr);
