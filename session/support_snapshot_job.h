#pragma once

#include "diagnostics/support_snapshot.h"
#include "monitor/live_snapshot.h"
#include "session/board_job.h"

#include <QElapsedTimer>

// What a service engineer sends about a board: its software version, all its parameters (the
// front-end's registers among them), then `cycles` read cycles, each reply the session hands on
// kept byte for byte with its time. Fails as soon as one of them fails. The front-end adds the
// connection settings and the log.
class SupportSnapshotJob : public BoardJob {
    Q_OBJECT
public:
    static constexpr int DEFAULT_CYCLES = 10;

    explicit SupportSnapshotJob(int cycles = DEFAULT_CYCLES) : wantedCycles(cycles) {}

    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    const SupportSnapshot& snapshot() const { return taken; }

private:
    enum class Stage { Version, Parameters, Cycles };

    void readParameters(BoardSession& session);
    void readCycle(BoardSession& session);
    void afterVersion(BoardSession& session);
    void afterParameters(BoardSession& session);
    void afterCycle(BoardSession& session);

    const int wantedCycles;
    Stage stage = Stage::Version;
    int blocks = 0;
    LiveSnapshot cycle;
    QElapsedTimer clock;
    SupportSnapshot taken;
};
