#pragma once

#include "monitor/live_snapshot.h"
#include "monitor/op_mode.h"
#include "session/board_job.h"

// One read cycle: the EEPROM blocks the pages show, the live reads and the switch queries. It fails
// when the board left any of them unanswered.
class ReadCycleJob : public BoardJob {
    Q_OBJECT
public:
    explicit ReadCycleJob(int mode = MODE_SINGLE_READ) : mode(mode) {}

    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    const LiveSnapshot& snapshot() const { return cycle; }

private:
    int mode;
    LiveSnapshot cycle;
};

// Refused with the names of the replies the cycle has not brought, or Done.
JobResult completeCycleResult(const LiveSnapshot& cycle);

// The board's software version, read alone.
class VersionJob : public BoardJob {
    Q_OBJECT
public:
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    const QString& text() const { return version; }

private:
    QString version;
    bool answered = false;
};
