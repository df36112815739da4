#pragma once

#include <QString>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// An argument a benchmark may be given, after its options.
struct BenchArgument {
    const char* name;
    const char* description;
};

// Read before the application object exists, so without its parser.
inline QString benchUsage(const char* program, const char* description,
                          std::initializer_list<BenchArgument> optional) {
    QString usage = QStringLiteral("Usage: %1 [--help]").arg(QString::fromLocal8Bit(program));
    QString lines;
    for (const BenchArgument& argument : optional) {
        usage += QStringLiteral(" [%1]").arg(QLatin1String(argument.name));
        lines += QStringLiteral("  %1  %2\n")
                     .arg(QLatin1String(argument.name), QString::fromUtf8(argument.description));
    }
    return usage + QStringLiteral("\n%1\n\n").arg(QString::fromUtf8(description)) + lines;
}

// The benchmark's command line, read before anything is measured: --help prints the usage; an
// unknown option or an argument beyond those named ends the program with the usage, so no
// mistyped option becomes a file name.
inline QStringList benchArguments(int argc, char* argv[], const char* description,
                                  std::initializer_list<BenchArgument> optional = {}) {
    const QString usage = benchUsage(argv[0], description, optional);
    QStringList given;
    QString error;
    for (int i = 1; i < argc && error.isEmpty(); ++i) {
        const QString argument = QString::fromLocal8Bit(argv[i]);
        if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
            std::printf("%s", qUtf8Printable(usage));
            std::exit(EXIT_SUCCESS);
        }
        if (argument.startsWith(QLatin1Char('-')))
            error = QStringLiteral("unknown option \"%1\"").arg(argument);
        else if (given.size() == static_cast<int>(optional.size()))
            error = QStringLiteral("unexpected argument \"%1\"").arg(argument);
        given << argument;
    }
    if (!error.isEmpty()) {
        std::fprintf(stderr, "%s: %s\n\n%s", argv[0], qUtf8Printable(error), qUtf8Printable(usage));
        std::exit(EXIT_FAILURE);
    }
    return given;
}
