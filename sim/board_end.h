#pragma once

#include "sim/board_model.h"
#include "sim/fault_plan.h"
#include "sim/reply_shaper.h"

#include <QElapsedTimer>
#include <QList>
#include <cstdint>

// The board's end of a line, whatever carries the bytes: the model on a real-time clock, and the
// faults it commits on its replies, decided request by request.
class BoardEnd {
public:
    // What one valid request addressed to the board gets back.
    struct Answer {
        int requestNumber = 0;
        FaultSelection faults;
        Exchange exchange;          // the request and the model's reply before the line's faults
        QList<Transmission> writes; // the reply as it goes on the line; none when the board hangs up
    };

    explicit BoardEnd(uint32_t seed);

    BoardModel& model() { return board; }
    void addFault(const FaultRule& rule) { plan.add(rule); }
    int requestCount() const { return requests; }

    // The model's time runs from now on.
    void startClock();
    // Brings the model's clock up to the time elapsed, then answers every request among the bytes
    // with the faults the plan selects for it.
    QList<Answer> receive(const QByteArray& bytes);

private:
    Answer answer(const QByteArray& request);

    BoardModel board;
    FaultPlan plan;
    ReplyShaper shaper;
    QElapsedTimer clock;
    qint64 advancedMs = 0;
    int requests = 0;
};
