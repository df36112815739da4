#pragma once

#include "diagnostics/support_snapshot.h"

#include <QByteArray>
#include <QHash>
#include <QSet>
#include <QVector>
#include <cstdint>
#include <optional>

// The live side of a board recorded in a support snapshot: its version reply, and the read cycles'
// replies served in turn in place of a simulated pack's. A read cycle begins with the read of
// cells 1 to 12: that read begins the next recorded cycle (after the last, the first again) unless
// it repeats the request just before, which is the host asking again for a reply it lost. Every
// other live read, a line check between two cycles too, gets the reply of the cycle begun last.
// A switch the host turns on or off is the board model's from then on.
class SnapshotReplay {
public:
    // A board as snapshotfile::load reads it: at least one cycle, each with every recorded live reply.
    explicit SnapshotReplay(const BoardRecord& board);

    // The data of the reply to a request, or nothing when the board model answers it itself.
    std::optional<QByteArray> answer(uint8_t command, const QByteArray& requestData);

private:
    QByteArray recorded(uint8_t command, bool repeated);
    bool isSwitchedByHost(uint8_t command, const QByteArray& requestData);

    QByteArray versionData;
    // Per cycle, the data of each recorded live reply by its command.
    QVector<QHash<uint8_t, QByteArray>> cycles;
    int current = 0;
    bool begun = false;
    QByteArray lastRequest; // command and data of the request before
    QSet<uint8_t> switchedByHost;
};
