#pragma once

#include <QSharedMemory>
#include <QString>

// Refuses a second running copy of the program: the first one holds a named shared-memory
// segment for its whole life. On Linux such a segment outlives a process that crashed or was
// killed, so an orphaned segment (no process attached any more) is released before the attempt;
// a segment that a live instance holds still refuses the start.
class SingleInstanceGuard {
public:
    static constexpr int SEGMENT_SIZE = 512;

    explicit SingleInstanceGuard(const QString& key);

    // The key of this program: organisation name followed by application name.
    static QString applicationKey();

    // True when this process now holds the segment.
    bool tryAcquire();

private:
    void releaseOrphanedSegment();

    QSharedMemory memory;
};
