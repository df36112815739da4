#pragma once

#include <QString>

// Results go to stdout, one-line failures to stderr.
void printResult(const QString& text);
void printError(const QString& text);

// Without --log the link's diagnostic lines are discarded; with it they are mirrored to stderr.
void installDiagnostics(bool mirrorToStderr);
