#include "app/uidemo01.h"

#include "link/serial_port_manager.h"

#include "ui_uidemo01.h"

#include <QTimer>

void UIDemo01::stopReading() {
    opMode = MODE_IDLE;
    pollTimer->stop();
    manager->StopSend();
    ui->progressBar->setMaximum(100);
    ui->progressBar->setValue(0);
    ui->progressBar->setFormat(QStringLiteral("%1/%2").arg(0).arg(100));
}
