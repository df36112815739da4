#pragma once

#include "history/cycle_row.h"
#include "link/reply.h"
#include "monitor/live_snapshot.h"
#include "session/board_job.h"

#include <QDateTime>
#include <QVector>
#include <optional>

// One read cycle: the EEPROM blocks the pages show, the live reads and the switch queries. It fails
// when the board left any of them unanswered. It keeps the history's row of the cycle, with what
// the board answered also when it failed.
class ReadCycleJob : public BoardJob {
    Q_OBJECT
public:
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    const LiveSnapshot& snapshot() const { return cycle; }
    // Built when asked for: a cycle nobody records costs no texts.
    CycleRow row() const;

private:
    LiveSnapshot cycle;
    QDateTime started;
    QVector<Reply> replies;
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

// Whether a board answers at the session's address, asked once with the normal timeout; when one
// does, the blocks of its serial number and series counts are read too.
class ProbeJob : public BoardJob {
    Q_OBJECT
public:
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    bool answered() const { return version.has_value(); }
    const QString& versionText() const { return *version; }

private:
    std::optional<QString> version;
    bool readingBlocks = false;
};

// The identity a board keeps in its parameters.
struct BoardIdentity {
    QString serialNumber;
    int seriesCount = 0;
};
BoardIdentity boardIdentity(const uint8_t* image);
