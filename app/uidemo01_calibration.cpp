#include "app/uidemo01.h"

#include "app/operation_status.h"
#include "calibration/calibration_page_view.h"
#include "session/board_session.h"
#include "session/calibration_job.h"
#include "widgets/dialogs.h"

#include <QLineEdit>

void UIDemo01::connectCalibration() {
    connect(calibrationPage, &CalibrationPageView::cellCalibrationClicked, this,
            &UIDemo01::calibrateCellVoltage);
    connect(calibrationPage, &CalibrationPageView::temperatureCalibrationClicked, this,
            &UIDemo01::calibrateTemperature);
    connect(calibrationPage, &CalibrationPageView::currentCalibrationClicked, this,
            &UIDemo01::calibrateCurrent);
    connect(calibrationPage, &CalibrationPageView::clearOffsetClicked, this, &UIDemo01::ClearCurrentOffset);
}

// The write is followed by a read cycle that shows what it did. A calibration refused leaves the
// progress bar as it was.
void UIDemo01::calibrate(const calibration::Request& request, bool readAfter) {
    session->cancel();
    operation->stopPolling();
    auto* job = new CalibrationJob(request, {false, readAfter});
    runJob(job, [this, job](const JobResult&) {
        if (job->refusal() == CalibrationJob::Refusal::NeedsBoardValues)
            Dialogs::warning(this, tr("请先读取数据：校准要用板子送来的读数和校准值"));
        else if (job->refusal() == CalibrationJob::Refusal::OutOfRange)
            Dialogs::warning(this, tr("校准值超出范围"));
    });
}

void UIDemo01::calibrateCellVoltage(int cell) {
    // An index without an input field sends nothing.
    if (const QLineEdit* input = calibrationPage->cellInput(cell))
        calibrate({calibration::Channel::Cell, cell, calibration::trueMillivolts(input->text())});
}

void UIDemo01::calibrateTemperature(int sensor) {
    if (const QLineEdit* input = calibrationPage->temperatureInput(sensor))
        calibrate({calibration::Channel::Temperature, sensor, calibration::trueCelsius(input->text())});
}

void UIDemo01::calibrateCurrent() {
    calibrate({calibration::Channel::Current, 0,
               calibration::trueMilliamps(calibrationPage->currentInput()->text())});
}

void UIDemo01::ClearCurrentOffset() {
    // False for readAfter: the job is told not to read after clearing the offset.
    calibrate({calibration::Channel::ClearOffset, 0, 0}, false);
}
