#include "app/uidemo01.h"

#include "monitor/batch_runner.h"
#include "monitor/battery_page_view.h"

#include "ui_uidemo01.h"

void UIDemo01::beginTransfer(int replies) {
    batches->begin(replies);
}

void UIDemo01::advanceProgress() {
    batches->countReply();
}

void UIDemo01::stopReading() {
    batches->stop();
}

void UIDemo01::setControlsEnabled(bool on) {
    batteryPage->setControlsEnabled(on);
}

void UIDemo01::showProgress(int maximum, int value, const QString& text) {
    ui->progressBar->setMaximum(maximum);
    ui->progressBar->setValue(value);
    ui->progressBar->setFormat(text);
}
