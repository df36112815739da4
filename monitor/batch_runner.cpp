#include "monitor/batch_runner.h"

#include "link/serial_port_manager.h"

#include <QDebug>

BatchRunner::BatchRunner(SerialPortManager& link, QObject* parent) : QObject(parent), link(link) {
    connect(&poll, &QTimer::timeout, this, &BatchRunner::cycleDue);
}

bool BatchRunner::begin(int batchMode, int replies) {
    opMode = batchMode;
    return begin(replies);
}

bool BatchRunner::begin(int replies) {
    if (!link.IsOpen()) {
        // The queued requests stay queued until the next stop empties the queue.
        showText(BatchProgress::portClosedText());
        emit controlsEnabledChanged(true);
        qDebug() << "com not open, can't send";
        return false;
    }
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
    link.StopSend();
    emit controlsEnabledChanged(true);
    counted.reset();
    showProgress();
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
