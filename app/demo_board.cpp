/*
 * Runs the simulator as a child process and learns from its first output line which terminal it
 * serves. After that line further output is discarded, and destruction stops the child.
 */
#include "app/demo_board.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <csignal>
#include <sys/prctl.h>
#include <unistd.h>

// Taken in the parent, because getpid() in the forked child would give the child's own id.
DemoBoard::BoundProcess::BoundProcess() : ownerPid(::getpid()) {}

void DemoBoard::BoundProcess::setupChildProcess() {
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    // If the owner died before prctl() took effect, no signal would come; a changed parent id
    // reveals that case.
    if (::getppid() != ownerPid)
        ::_exit(1);
}

DemoBoard::DemoBoard() {
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
}

DemoBoard::~DemoBoard() {
    stop();
}

QString DemoBoard::simulatorPath() {
    return QCoreApplication::applicationDirPath() + QStringLiteral("/kelvane-board-sim");
}

QString DemoBoard::start(QString* error) {
    const QString program = simulatorPath();
    if (!QFileInfo(program).isExecutable()) {
        *error = QStringLiteral("the simulated board %1 is missing").arg(program);
        return QString();
    }
    process.start(program, QStringList());
    if (!process.waitForStarted(START_TIMEOUT_MS)) {
        *error = QStringLiteral("cannot start %1: %2").arg(program, process.errorString());
        return QString();
    }
    QElapsedTimer waited;
    waited.start();
    // Output may arrive in pieces, so this waits for a whole line, the child's exit or the time
    // limit. Each round gets only the time left: after 4000 ms, 6000 ms remain.
    while (!process.canReadLine() && process.state() == QProcess::Running &&
           !waited.hasExpired(START_TIMEOUT_MS))
        process.waitForReadyRead(START_TIMEOUT_MS - static_cast<int>(waited.elapsed()));
    const QString path = QString::fromLocal8Bit(process.readLine()).trimmed();
    if (path.isEmpty()) {
        *error = QStringLiteral("%1 named no terminal").arg(program);
        return QString();
    }
    // Later output is read and dropped so that the child never blocks on a full pipe.
    QObject::connect(&process, &QProcess::readyReadStandardOutput,
                     [this] { process.readAllStandardOutput(); });
    return path;
}

void DemoBoard::stop() {
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(STOP_TIMEOUT_MS)) {
        process.kill();
        process.waitForFinished(STOP_TIMEOUT_MS);
    }
}
