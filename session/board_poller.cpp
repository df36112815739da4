/*
 * Turns timer ticks into read cycles that start only between jobs: a tick marks a cycle as due,
 * and the mark is spent once the session is idle with its port open. Ticks that pass meanwhile
 * merge into that one cycle.
 */
#include "session/board_poller.h"

#include "session/board_session.h"

#include <QDebug>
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
    startAfterFirst(seconds);
    fallDue();
}

void BoardPoller::startAfterFirst(double seconds) {
    due = false;
    ticks.start(static_cast<int>(std::llround(seconds * 1000)));
}

void BoardPoller::stop() {
    ticks.stop();
    due = false;
}

void BoardPoller::fallDue() {
    if (!due && !session.isIdle())
        qDebug() << "batch still running, next read cycle due when it ends";
    due = true;
    startIfIdle();
}

void BoardPoller::startIfIdle() {
    if (!due || !session.isIdle() || !session.isOpen())
        return;
    // Cleared before the signal, so that a start() called by a receiver can mark the next cycle.
    due = false;
    emit cycleDue();
}
