#pragma once

#include <QObject>
#include <QTimer>

class BoardSession;

// Polls the boards of a session every interval: the receiver of cycleDue runs one cycle (one job of
// the session, or several one after the other, as the bridge reads every board of its line). A
// cycle that falls due while a job runs starts once the session is idle; while the port is away
// none starts, and the first comes as soon as the session has it back.
class BoardPoller : public QObject {
    Q_OBJECT
public:
    explicit BoardPoller(BoardSession& session, QObject* parent = nullptr);

    // Polls every `seconds` from now on; the first cycle is due at once.
    void start(double seconds);
    // As start(), for a receiver that has just started the first cycle itself.
    void startAfterFirst(double seconds);
    // No cycle falls due any more; one that runs goes on to its end.
    void stop();
    bool isActive() const { return ticks.isActive(); }
    // The interval's timer, for a front-end that shows or follows it.
    QTimer* timer() { return &ticks; }

signals:
    // The session is idle with its port open: the receiver starts the cycle now.
    void cycleDue();

private:
    void fallDue();
    void startIfIdle();

    BoardSession& session;
    QTimer ticks;
    bool due = false;
};
