/*
 * Runs the command-line program with the given arguments and input, waits up to a minute for it
 * and returns its exit code, output and run time together. A run that takes longer is killed and
 * leaves only a message in err.
 */
#pragma once

#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QStringList>

// One run of kelvane-cli to its end, with what it printed.
struct CliRun {
    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;

    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// input goes to its standard input, which is then closed.
inline CliRun runCli(const QStringList& arguments, const QByteArray& input = QByteArray()) {
    QProcess process;
    QElapsedTimer clock;
    clock.start();
    process.start(SimProcess::binDir() + QStringLiteral("/kelvane-cli"), arguments);
    process.write(input);
    process.closeWriteChannel();
    CliRun run;
    if (!process.waitForFinished(60000)) {
        process.kill();
        // Waits for the kill to take effect, so that the QProcess is not destroyed while its
        // program still runs.
        process.waitForFinished();
        run.err = QStringLiteral("kelvane-cli did not finish");
        return run;
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
