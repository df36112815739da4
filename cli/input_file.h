#pragma once

#include <QString>

// Why `path` cannot be an input file ("PATH: no such file", "PATH: is a directory"); empty when
// it names a file, whose content the command then checks itself.
QString inputFileProblem(const QString& path);
