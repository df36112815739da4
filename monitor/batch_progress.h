#pragma once

#include "monitor/op_mode.h"

#include <QString>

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
