#pragma once

#include "session/board_job.h"
#include "session/board_session.h"
#include "sim/fault_plan.h"
#include "sim/pty_board.h"

#include <QEventLoop>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QTimer>
#include <memory>

// A port name that stands for one simulated board after another, as an adapter that is unplugged
// and plugged in again: a link the test points at the pseudo-terminal of the board there now.
class SwitchablePort {
public:
    QString name() const { return dir.filePath(QStringLiteral("ttyKELVANE")); }
    bool plug(const PtyBoard& board) {
        unplug();
        return QFile::link(board.portName(), name());
    }
    void unplug() { QFile::remove(name()); }

private:
    QTemporaryDir dir;
};

// A simulated board on a pseudo-terminal with the named faults; null when it does not open.
inline std::unique_ptr<PtyBoard> openBoard(const QStringList& faults = {}, uint32_t seed = 1) {
    auto board = std::make_unique<PtyBoard>(seed);
    for (const QString& text : faults) {
        FaultRule rule;
        QString error;
        if (!FaultRule::parse(text, &rule, &error))
            return nullptr;
        board->addFault(rule);
    }
    return board->open() ? std::move(board) : nullptr;
}

constexpr int JOB_TIMEOUT_MS = 30000;

// Runs the job on the session to its end.
inline JobResult runJob(BoardSession& session, BoardJob& job) {
    QEventLoop loop;
    QObject::connect(&job, &BoardJob::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(JOB_TIMEOUT_MS, &loop, &QEventLoop::quit);
    if (!session.start(job))
        return {JobResult::Refused, QStringLiteral("busy")};
    loop.exec();
    return job.isFinished() ? job.result() : JobResult{JobResult::Refused, QStringLiteral("did not end")};
}
