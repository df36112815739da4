#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"

#include "ui_uidemo01.h"

#include <QDebug>
#include <QTimer>

void UIDemo01::beginTransfer(int replies) {
    if (!manager->IsOpen()) {
        // The queued requests stay queued until the next stopReading empties the queue.
        ui->progressBar->setFormat(BatchProgress::portClosedText());
        setControlsEnabled(true);
        qDebug() << "com not open, can't send";
        return;
    }
    manager->StartSend();
    progress.start(replies);
    showProgress();
}

void UIDemo01::advanceProgress() {
    const BatchProgress::Step step = progress.advance(opMode);
    if (step == BatchProgress::Ignored)
        return;
    showProgress();
    if (step == BatchProgress::Completed && opMode == MODE_SINGLE_READ)
        setControlsEnabled(true);
}

void UIDemo01::stopReading() {
    opMode = MODE_IDLE;
    pollTimer->stop();
    manager->StopSend();
    setControlsEnabled(true);
    progress.reset();
    showProgress();
}

void UIDemo01::setControlsEnabled(bool on) {
    batteryPage->setControlsEnabled(on);
}

void UIDemo01::showProgress() {
    ui->progressBar->setMaximum(progress.maximum());
    ui->progressBar->setValue(progress.value());
    ui->progressBar->setFormat(progress.format());
}
