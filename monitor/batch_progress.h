#pragma once

#include <QString>

// What the current batch of requests is for.
enum OpMode {
    MODE_SINGLE_READ = 0,
    MODE_CYCLIC_READ = 1,
    MODE_PARAM_READ = 2,
    MODE_PARAM_WRITE = 3,
    MODE_WRITE = 4,
    MODE_UPGRADE = 5,
    MODE_IDLE = 6,
};

// A drained queue refreshes the parameter page only after a read-type batch.
inline bool refreshesParameters(int mode) {
    return mode == MODE_SINGLE_READ || mode == MODE_CYCLIC_READ || mode == MODE_PARAM_READ;
}

// The replies counted in the current batch, as the status row's progress bar shows them.
class BatchProgress {
public:
    enum Step { Ignored, Counted, Completed };

    static constexpr int IDLE_MAXIMUM = 100;

    // A batch of `replies` replies starts: 0/replies.
    void start(int replies);
    // Nothing runs: 0/100.
    void reset();
    // Counts one reply unless idle. Completed from the reply that reaches the maximum on, and
    // then the bar reads "操作完成" and keeps its value.
    Step advance(int mode);

    // Texts the bar shows instead of the count when a batch cannot start or has failed.
    static QString portClosedText();
    static QString failedText();

    int value() const;
    int maximum() const { return limit; }
    QString format() const { return text; }

private:
    void setCountText();

    int count = 0;
    int limit = IDLE_MAXIMUM;
    QString text = QStringLiteral("0/100");
};
