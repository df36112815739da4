#pragma once

#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QStringList>
#include <QTimer>

// One run of kelvane-cli to its end, with what it printed.
struct CliRun {
    static constexpr int TIMEOUT_MS = 60000;

    int exitCode = -1;
    QString out;
    QString err;
    qint64 elapsedMs = 0;

    QStringList outLines() const { return out.split(QLatin1Char('\n'), Qt::SkipEmptyParts); }
};

// kelvane-cli next to the programs under test.
inline QString cliPath() {
    return SimProcess::binDir() + QStringLiteral("/kelvane-cli");
}

// input goes to its standard input, which is then closed; an empty workDir is the test's own. The
// event loop turns meanwhile, so that boards this process serves answer it.
inline CliRun runCli(const QStringList& arguments, const QByteArray& input = QByteArray(),
                     const QString& workDir = QString()) {
    QProcess process;
    process.setWorkingDirectory(workDir);
    QEventLoop running;
    QObject::connect(&process, &QProcess::stateChanged, &running, [&running](QProcess::ProcessState state) {
        if (state == QProcess::NotRunning)
            running.quit();
    });
    QTimer::singleShot(CliRun::TIMEOUT_MS, &running, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    process.start(cliPath(), arguments);
    process.write(input);
    process.closeWriteChannel();
    if (process.state() != QProcess::NotRunning)
        running.exec();
    CliRun run;
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished();
        run.err = QStringLiteral("kelvane-cli did not finish");
        return run;
    }
    if (process.error() == QProcess::FailedToStart) {
        run.err = process.errorString();
        return run;
    }
    run.elapsedMs = clock.elapsed();
    run.exitCode = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}
