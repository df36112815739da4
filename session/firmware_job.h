#pragma once

#include "session/board_job.h"
#include "upgrade/transfer_steps.h"

// A firmware transfer the board leads: the announcement, then each packet the board asks for, until
// it accepts the whole image, refuses it or answers something that says neither.
class FirmwareJob : public BoardJob {
    Q_OBJECT
public:
    explicit FirmwareJob(const firmware::Image& image) : image(image) {}

    bool writesToBoard() const override { return true; }
    void start(BoardSession& session) override;
    void takeReply(BoardSession& session, const Reply& reply) override;
    void batchDrained(BoardSession& session) override;

    // The step of the last firmware reply: Finished, Refused with its status, or Malformed.
    const firmware::Step& lastStep() const { return last; }

private:
    void act(BoardSession& session);

    firmware::Image image;
    firmware::Step last;
};
