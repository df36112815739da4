#pragma once

#include <QEventLoop>
#include <QString>
#include <QTimer>
#include <QtGlobal>
#include <sys/resource.h>

// CPU time this process has used, user and system, in milliseconds.
inline qint64 cpuMilliseconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1000 +
           (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1000;
}

// Runs the event loop for a second, blocked in its wait for events, and measures the CPU time the
// process used meanwhile: next to none when nothing is due; most of the second, even on a machine
// busy with other work, when a source of events keeps firing (a descriptor that stays readable, a
// timer of 0 ms). Empty when it used less than a fifth of the second; else how much it used.
inline QString eventLoopSpin() {
    constexpr int WAIT_MS = 1000;
    const qint64 before = cpuMilliseconds();
    QEventLoop loop;
    QTimer::singleShot(WAIT_MS, &loop, &QEventLoop::quit);
    loop.exec();
    const qint64 used = cpuMilliseconds() - before;
    return used < WAIT_MS / 5 ? QString() : QStringLiteral("%1 ms of CPU in %2 ms").arg(used).arg(WAIT_MS);
}
