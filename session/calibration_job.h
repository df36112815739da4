#pragma once

#include "calibration/calibration_plan.h"
#include "monitor/live_snapshot.h"
#include "session/board_job.h"

// One calibration: the new coefficient computed from what the board sent since the last failure
// (after a read cycle of its own when asked to), written, and the board read again to show what
// it did and to check that it kept the coefficient.
class CalibrationJob : public BoardJob {
    Q_OBJECT
public:
    enum class Refusal { None, NeedsBoardValues, ZeroReading, OutOfRange, NotKept };
    struct Steps {
        bool readFirst = false;
        bool readAfter = true;
    };

    CalibrationJob(const calibration::Request& request, Steps steps) : request(request), steps(steps) {}

    bool writesToBoard() const override { return true; }
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    Refusal refusal() const { return refused; }
    const calibration::Plan& plannedWrite() const { return planned; }
    int coefficientBefore() const { return coefficientWas; }
    int readingBefore() const { return readingWas; }
    // The read cycle after the write.
    const LiveSnapshot& readBack() const { return after; }

private:
    enum class Stage { ReadingBefore, Writing, ReadingAfter };

    bool hasBoardValues(const BoardSession& session) const;
    void write(BoardSession& session);
    void afterWrite(BoardSession& session);
    void checkKept(BoardSession& session);
    void refuse(BoardSession& session, Refusal why, const QString& message);

    calibration::Request request;
    Steps steps;
    Stage stage = Stage::ReadingBefore;
    LiveSnapshot before;
    LiveSnapshot after;
    calibration::Plan planned;
    int coefficientWas = 0;
    int readingWas = 0;
    bool acknowledged = false;
    Refusal refused = Refusal::None;
};
