#pragma once

#include "session/board_session.h"
#include "session/port_choice.h"

#include <QString>
#include <cstdint>

// The board session of one command-line run: opens the port with explicit parameters and runs
// jobs to their end in a local event loop.
class LinkSession {
public:
    LinkSession(const QString& portName, const SerialParameters& parameters, uint8_t address);

    // False with a one-line reason when the port cannot be opened.
    bool open(QString& error);
    BoardSession& board() { return session; }
    uint8_t address() const { return session.address(); }

    // Runs the job until it ends, the board stops answering, the port goes away or the run is
    // interrupted.
    JobResult run(BoardJob& job);
    // As run(); false, with the reason on stderr, when the job did not end well.
    bool runToEnd(BoardJob& job);
    QString describe(const JobResult& result) const;

    // Ends the job that runs now, and every later one at once, as interrupted.
    void interrupt();
    bool isInterrupted() const { return interrupted; }

private:
    BoardSession session;
    QString portName;
    SerialParameters parameters;
    bool interrupted = false;
};
