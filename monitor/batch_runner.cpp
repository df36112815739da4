#include "monitor/batch_runner.h"

#include "link/serial_port_manager.h"

#include <QDebug>

BatchRunner::BatchRunner(SerialPortManager& link, QObject* parent) : QObject(parent), link(link) {
    connect(&poll, &QTimer::timeout, this, &BatchRunner::onPollTick);
    connect(&link, &SerialPortManager::ReadEepromEvent, this, &BatchRunner::onQueueDrained);
}

// Writing the head request again would reset the batch's timeout count: a silent board would
// never fail, and a slow one would owe two replies to one request.
bool BatchRunner::isBatchRunning() const {
    return link.isAwaitingReply() || (busyElsewhere && busyElsewhere());
}

void BatchRunner::onPollTick() {
    if (!isBatchRunning()) {
        emit cycleDue();
        return;
    }
    if (!cycleOwed)
        qDebug() << "batch still running, next read cycle due when it ends";
    cycleOwed = true;
}

// Started from the event loop, so that the link has finished with the reply that drained it.
void BatchRunner::onQueueDrained() {
    if (cycleOwed)
        QMetaObject::invokeMethod(this, &BatchRunner::resumeOwedCycle, Qt::QueuedConnection);
}

void BatchRunner::resumeOwedCycle() {
    if (!cycleOwed || isBatchRunning())
        return;
    cycleOwed = false;
    if (poll.isActive())
        emit cycleDue();
}

bool BatchRunner::begin(int batchMode, int replies) {
    opMode = batchMode;
    return begin(replies);
}

bool BatchRunner::begin(int replies) {
    if (!link.IsOpen()) {
        // The queued requests stay queued until the next stop empties the queue.
        poll.stop();
        cycleOwed = false;
        showText(BatchProgress::portClosedText());
        emit controlsEnabledChanged(true);
        qDebug() << "com not open, can't send";
        return false;
    }
    if (!link.isAwaitingReply())
        link.StartSend();
    counted.start(replies);
    showProgress();
    return true;
}

void BatchRunner::countReply() {
    const BatchProgress::Step step = counted.advance(opMode);
    if (step == BatchProgress::Ignored)
        return;
    showProgress();
    if (step == BatchProgress::Completed && opMode == MODE_SINGLE_READ)
        emit controlsEnabledChanged(true);
}

void BatchRunner::stop() {
    opMode = MODE_IDLE;
    poll.stop();
    cycleOwed = false;
    link.StopSend();
    emit controlsEnabledChanged(true);
    counted.reset();
    showProgress();
}

void BatchRunner::stopPolling() {
    poll.stop();
    cycleOwed = false;
}

void BatchRunner::prepareSingleRead() {
    stop();
    opMode = MODE_SINGLE_READ;
    emit controlsEnabledChanged(false);
}

void BatchRunner::prepareCyclicRead(int seconds) {
    stop();
    opMode = MODE_CYCLIC_READ;
    poll.start(seconds * 1000);
    emit controlsEnabledChanged(false);
}

void BatchRunner::fail() {
    poll.stop();
    cycleOwed = false;
    link.StopSend();
    showText(BatchProgress::failedText());
    emit controlsEnabledChanged(true);
}

void BatchRunner::showProgress() {
    emit progressChanged(counted.maximum(), counted.value(), counted.format());
}

void BatchRunner::showText(const QString& text) {
    emit progressChanged(counted.maximum(), counted.value(), text);
}
