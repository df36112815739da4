/*
 * Launches the simulator executable, reads its terminal path from the first line on standard
 * output and shuts it down again. start() blocks through two waits, one for the launch and one for
 * that line, each bounded by START_TIMEOUT_MS. Standard output after the path is discarded, while
 * standard error gathers in errors whenever errorOutput() is called, which waitForLine() does in
 * its loop.
 */
#include "sim/board_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Taken in the parent, so that the forked child has a pid to compare its own parent with.
BoardProcess::BoundProcess::BoundProcess() : ownerPid(::getpid()) {}

void BoardProcess::BoundProcess::setupChildProcess() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // The death signal covers only a parent that dies after prctl(). If it died before, the child
    // already has another parent and must exit by itself.
    if (::getppid() != ownerPid)
        ::_exit(1);
}

BoardProcess::BoardProcess(const QStringList& arguments) : arguments(arguments) {
    // Later output is read and dropped so that the child never blocks on a full pipe.
    QObject::connect(&process, &QProcess::readyReadStandardOutput, [this] {
        // Until the path is known the output stays buffered, because start() still has to read its
        // first line from there.
        if (!path.isEmpty())
            process.readAllStandardOutput();
    });
}

BoardProcess::~BoardProcess() {
    stop();
}

QString BoardProcess::binDir() {
    const QString fromTests = qEnvironmentVariable("KELVANE_BIN_DIR");
    return fromTests.isEmpty() ? QCoreApplication::applicationDirPath() : fromTests;
}

bool BoardProcess::isAvailable() {
    return QFileInfo(program()).isExecutable();
}

bool BoardProcess::start() {
    if (!isAvailable()) {
        failure = QStringLiteral("the simulated board %1 is missing").arg(program());
        return false;
    }
    process.start(program(), arguments);
    if (!process.waitForStarted(START_TIMEOUT_MS)) {
        failure = QStringLiteral("cannot start %1: %2").arg(program(), process.errorString());
        return false;
    }
    QElapsedTimer waited;
    waited.start();
    // Ends on a complete line, on the child's exit or on the timeout; a partial line alone keeps
    // it waiting for the rest.
    while (!process.canReadLine() && process.state() == QProcess::Running &&
           !waited.hasExpired(START_TIMEOUT_MS))
        process.waitForReadyRead(START_TIMEOUT_MS - static_cast<int>(waited.elapsed()));
    path = QString::fromLocal8Bit(process.readLine()).trimmed();
    if (path.isEmpty())
        failure = QStringLiteral("%1 named no terminal: %2").arg(program(), errorOutput().trimmed());
    return !path.isEmpty();
}

void BoardProcess::stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    // A child that ignores SIGTERM is killed after STOP_TIMEOUT_MS, so this call can block for two
    // such periods, 10 s in all.
    if (!process.waitForFinished(STOP_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(STOP_TIMEOUT_MS);
    }
}

bool BoardProcess::waitForLine(const QString& text, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    // waitForReadyRead() reports new data for the current read channel only, hence the switch to
    // stderr. It must be undone below, as canReadLine() and readLine() in start() use the current
    // channel too.
    process.setReadChannel(QProcess::StandardError);
    while (!errorOutput().contains(text)) {
        const qint64 left = timeoutMs - clock.elapsed();
        if (left <= 0 || !process.waitForReadyRead(static_cast<int>(left)))
            break;
    }
    process.setReadChannel(QProcess::StandardOutput);
    return errors.contains(text);
}

QString BoardProcess::errorOutput() {
    errors += QString::fromLocal8Bit(process.readAllStandardError());
    return errors;
}
