#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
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

// The link also places the bytes into EepromImage, so a second calibration of a channel starts
// from what the first one wrote.
void UIDemo01::writeEepromBytes(uint16_t offset, const QByteArray& bytes) {
    stopReading();
    manager->WriteEeprom(static_cast<uint8_t>(batteryAddress), offset, static_cast<uint8_t>(bytes.size()),
                         reinterpret_cast<const uint8_t*>(bytes.constData()));
    batches->begin(MODE_WRITE, 1);
}
