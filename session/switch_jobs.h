#pragma once

#include "monitor/record_cells.h"
#include "session/board_job.h"

#include <cstdint>

// Heating or balancing switched on or off; the board's reply says the state it took.
class FunctionSwitchJob : public BoardJob {
    Q_OBJECT
public:
    FunctionSwitchJob(recordcells::Switch which, bool on) : which(which), on(on) {}

    bool writesToBoard() const override { return true; }
    void start(BoardSession& session) override;
    void batchDrained(BoardSession& session) override;

private:
    recordcells::Switch which;
    bool on;
};
