#pragma once

#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "session/board_session.h"

#include <QString>
#include <cstdint>
#include <functional>

// The board session of one command-line run: opens the port with explicit parameters and runs
// jobs to their end in a local event loop.
class LinkSession {
public:
    using ReplyHandler = std::function<void(const Reply& reply)>;

    LinkSession(const QString& portName, const SerialParameters& parameters, uint8_t address);

    // False with a one-line reason when the port cannot be opened.
    bool open(QString& error);
    BoardSession& board() { return session; }
    SerialPortManager& link() { return session.link(); }
    uint8_t address() const { return session.address(); }

    // Runs the job until it ends, the board stops answering, the port goes away or the run is
    // interrupted. Every reply the link hands on meanwhile reaches onReply.
    JobResult run(BoardJob& job, const ReplyHandler& onReply = {});
    // As run(); false, with the reason on stderr, when the job did not end well.
    bool runToEnd(BoardJob& job);
    QString describe(const JobResult& result) const;

    // After the port was lost: tries to open it again once a second until it is back (true) or
    // the session is interrupted (false). Says on stderr when it is back.
    bool waitForPortBack();

    // Ends the job that runs now, and every later one at once, as interrupted.
    void interrupt();
    bool isInterrupted() const { return interrupted; }

private:
    BoardSession session;
    QString portName;
    SerialParameters parameters;
    bool interrupted = false;
    std::function<void()> stopWaiting;
};
