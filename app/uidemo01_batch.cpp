#include "app/uidemo01.h"

#include "app/operation_status.h"
#include "app/read_only_controls.h"
#include "monitor/battery_page_view.h"
#include "session/board_session.h"

#include "ui_uidemo01.h"

void UIDemo01::stopReading() {
    session->cancel();
    operation->stop();
}

void UIDemo01::runJob(BoardJob* job, const std::function<void(const JobResult&)>& ended) {
    job->setParent(this);
    connect(job, &BoardJob::finished, this, [job, ended](const JobResult& result) {
        // Deletion waits for the event loop, since the job is still emitting finished here and
        // ended may still read it.
        job->deleteLater();
        if (ended)
            ended(result);
    });
    // A job the session does not start is deleted at once.
    if (!session->start(*job))
        delete job;
}

void UIDemo01::setControlsEnabled(bool on) {
    batteryPage->setControlsEnabled(on);
    readonlycontrols::applyToSwitches(batteryPage, session->isReadOnly());
}

void UIDemo01::showProgress(int maximum, int value, const QString& text) {
    ui->progressBar->setMaximum(maximum);
    ui->progressBar->setValue(value);
    ui->progressBar->setFormat(text);
}
