/*
 * Runs the board simulator as a child process for as long as the object lives and takes the port's
 * path from the first line it prints.
 */
#pragma once

#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

// kelvane-board-sim, started from next to the benchmark for its lifetime.
class BenchSimulator {
public:
    explicit BenchSimulator(const QStringList& arguments = {}) {
        process.start(QCoreApplication::applicationDirPath() + "/kelvane-board-sim", arguments);
        // Each wait lasts up to 10 seconds; if one fails, the path stays empty.
        if (process.waitForStarted(10000) && process.waitForReadyRead(10000))
            path = QString::fromLocal8Bit(process.readLine()).trimmed();
    }
    ~BenchSimulator() {
        process.terminate();
        // The simulator gets 5 seconds to end by itself before it is killed.
        if (!process.waitForFinished(5000))
            process.kill();
    }
    QString portPath() const { return path; }

private:
    QProcess process;
    QString path;
};
