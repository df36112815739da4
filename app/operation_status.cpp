/*
 * Turns the session's batch signals into the mode, the progress and the button state that the
 * window shows. A batch that starts sets the mode and restarts the count, each reply then advances
 * it, and every change goes out through progressChanged. Both begin calls run stop() first, so a
 * new read sets out from an idle mode, a stopped poll timer and a reset bar.
 */
#include "app/operation_status.h"

#include "session/board_session.h"

OperationStatus::OperationStatus(BoardSession& session, QObject* parent) : QObject(parent), poller(session) {
    connect(&poller, &BoardPoller::cycleDue, this, &OperationStatus::cycleDue);
    connect(&session, &BoardSession::batchStarted, this, &OperationStatus::onBatchStarted);
    connect(&session, &BoardSession::batchHeld, this, &OperationStatus::onBatchHeld);
    connect(&session, &BoardSession::replyTaken, this, &OperationStatus::countReply);
}

// A read cycle of a cyclic read keeps the mode; any other read is shown as a single one.
void OperationStatus::onBatchStarted(BatchPurpose purpose, int replies) {
    switch (purpose) {
    case BatchPurpose::Read:
        // isCyclicReading() wants the poll timer running as well as the mode, so a read that
        // starts after polling has stopped is shown as single even if the mode still said cyclic.
        opMode = isCyclicReading() ? MODE_CYCLIC_READ : MODE_SINGLE_READ;
        break;
    case BatchPurpose::ParameterRead:
        opMode = MODE_PARAM_READ;
        break;
    case BatchPurpose::Write:
        opMode = MODE_WRITE;
        break;
    case BatchPurpose::ParameterWrite:
        opMode = MODE_PARAM_WRITE;
        break;
    case BatchPurpose::Upgrade:
        opMode = MODE_UPGRADE;
        break;
    }
    counted.start(replies);
    showProgress();
}

// The requests stay queued until the next stop empties the queue.
void OperationStatus::onBatchHeld() {
    poller.stop();
    showText(BatchProgress::portClosedText());
    emit controlsEnabledChanged(true);
}

void OperationStatus::countReply() {
    const BatchProgress::Step step = counted.advance(opMode);
    if (step == BatchProgress::Ignored)
        return;
    showProgress();
    // A cyclic read keeps the buttons off between its cycles; they come back with stop(), fail()
    // or a held batch.
    if (step == BatchProgress::Completed && opMode == MODE_SINGLE_READ)
        emit controlsEnabledChanged(true);
}

void OperationStatus::stop() {
    opMode = MODE_IDLE;
    poller.stop();
    emit controlsEnabledChanged(true);
    counted.reset();
    showProgress();
}

void OperationStatus::stopPolling() {
    poller.stop();
}

void OperationStatus::beginSingleRead() {
    stop();
    // Set after stop(), which has just made the mode idle and switched the buttons on; the other
    // order would undo both settings.
    opMode = MODE_SINGLE_READ;
    emit controlsEnabledChanged(false);
}

void OperationStatus::beginCyclicRead(int seconds) {
    stop();
    opMode = MODE_CYCLIC_READ;
    poller.startAfterFirst(seconds);
    emit controlsEnabledChanged(false);
}

void OperationStatus::fail() {
    // The mode and the count stay as they were; only the bar's text is replaced, until the next
    // showProgress().
    poller.stop();
    showText(BatchProgress::failedText());
    emit controlsEnabledChanged(true);
}

void OperationStatus::showProgress() {
    emit progressChanged(counted.maximum(), counted.value(), counted.format());
}

void OperationStatus::showText(const QString& text) {
    emit progressChanged(counted.maximum(), counted.value(), text);
}
