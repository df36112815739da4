#pragma once

#include "link/serial_port_manager.h"

#include <QString>
#include <cstdint>
#include <functional>

// The link for one command-line run: opens the port with explicit parameters and runs batches of
// requests to their end in a local event loop.
class LinkSession {
public:
    enum class Outcome { Done, NoReply, PortLost, Interrupted };
    using ReplyHandler = std::function<void(uint8_t cmd, const uint8_t* reply)>;

    LinkSession(const QString& portName, const SerialParameters& parameters, uint8_t address);

    // False with a one-line reason when the port cannot be opened.
    bool open(QString& error);
    SerialPortManager& link() { return manager; }
    uint8_t address() const { return boardAddress; }

    // Sends what is queued on link() until the queue drains, the board stops answering or the port
    // goes away. Every reply handed on meanwhile reaches onReply, as the link's callback gives it.
    Outcome run(const ReplyHandler& onReply);
    // As run(); false, with the reason on stderr, when the queue did not drain.
    bool runToEnd(const ReplyHandler& onReply = {});
    QString describe(Outcome outcome) const;

    // After the port was lost: tries to open it again once a second until it is back (true) or
    // the session is interrupted (false). Says on stderr when it is back.
    bool waitForPortBack();

    // Ends the batch that runs now, and every later one at once, with Outcome::Interrupted; the
    // queue is emptied.
    void interrupt();
    bool isInterrupted() const { return interrupted; }

private:
    SerialPortManager manager;
    QString portName;
    SerialParameters parameters;
    uint8_t boardAddress;
    bool interrupted = false;
    std::function<void()> stopRunning;
    std::function<void()> stopWaiting;
};
