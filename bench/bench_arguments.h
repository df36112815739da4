#pragma once

#include <QCommandLineParser>
#include <QStringList>
#include <cstdio>
#include <cstdlib>
#include <initializer_list>

// An argument a benchmark may be given, after its options.
struct BenchArgument {
    const char* name;
    const char* description;
};

// The benchmark's command line, read before anything is measured: --help prints the usage; an
// unknown option or an argument beyond those named ends the program with the usage, so no
// mistyped option becomes a file name.
inline QStringList benchArguments(int argc, char* argv[], const char* description,
                                  std::initializer_list<BenchArgument> optional = {}) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QString::fromUtf8(description));
    const QCommandLineOption help = parser.addHelpOption();
    for (const BenchArgument& argument : optional)
        parser.addPositionalArgument(QLatin1String(argument.name), QString::fromUtf8(argument.description),
                                     QStringLiteral("[%1]").arg(QLatin1String(argument.name)));
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    const bool parsed = parser.parse(arguments);
    if (parsed && parser.isSet(help)) {
        std::printf("%s", qUtf8Printable(parser.helpText()));
        std::exit(EXIT_SUCCESS);
    }
    const QStringList given = parser.positionalArguments();
    const bool tooMany = given.size() > static_cast<int>(optional.size());
    if (!parsed || tooMany) {
        const QString error =
            parsed ? QStringLiteral("unexpected argument \"%1\"").arg(given.last()) : parser.errorText();
        std::fprintf(stderr, "%s: %s\n\n%s", argv[0], qUtf8Printable(error),
                     qUtf8Printable(parser.helpText()));
        std::exit(EXIT_FAILURE);
    }
    return given;
}
