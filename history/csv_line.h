#pragma once

#include <QByteArray>
#include <QStringList>

// One line of a CSV file as RFC 4180 has it, in UTF-8 and ended by CR LF: a field that holds a
// comma, a quote or a line break goes in quotes, its quotes doubled.
QByteArray csvLine(const QStringList& fields);
