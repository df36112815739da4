/*
 * Holds at most one overdue cycle: a tick, the session going idle and the port coming back each
 * retry it, and it goes out once the session is idle and open.
 */
#include "session/board_poller.h"

#include "session/board_session.h"

#include <cmath>

BoardPoller::BoardPoller(BoardSession& session, QObject* parent) : QObject(parent), session(session) {
    connect(&ticks, &QTimer::timeout, this, &BoardPoller::fallDue);
    connect(&session, &BoardSession::idle, this, &BoardPoller::startIfIdle);
    // The port is back: the cycle it missed runs now, and the interval counts from it.
    connect(&session, &BoardSession::portBack, this, [this] {
        if (!isActive())
            return;
        ticks.start();
        fallDue();
    });
}

void BoardPoller::start(double seconds) {
    ticks.start(static_cast<int>(std::llround(seconds * 1000)));
    fallDue();
}

void BoardPoller::stop() {
    ticks.stop();
    due = false;
}

void BoardPoller::fallDue() {
    due = true;
    startIfIdle();
}

void BoardPoller::startIfIdle() {
    if (!due || !session.isIdle() || !session.isOpen())
        return;
    // Several ticks during one long job set the same flag, so they lead to a single cycle
    // afterwards.
    due = false;
    emit cycleDue();
}
