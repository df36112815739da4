#pragma once

#include "session/board_job.h"

#include <QByteArray>

// Bytes typed in the console, written to the line as they are, outside any request: a job of its
// own, so that they never go out while another job waits for its replies, nor in read-only mode.
class ConsoleSendJob : public BoardJob {
    Q_OBJECT
public:
    explicit ConsoleSendJob(const QByteArray& bytes) : bytes(bytes) {}

    bool writesToBoard() const override { return true; }
    void start(BoardSession& session) override;
    // The job queues no batch.
    void batchDrained(BoardSession&) override {}

private:
    QByteArray bytes;
};
