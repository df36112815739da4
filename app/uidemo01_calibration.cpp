#include "app/uidemo01.h"

#include "calibration/calibration.h"
#include "calibration/calibration_page_view.h"
#include "link/serial_port_manager.h"
#include "monitor/batch_runner.h"
#include "monitor/op_mode.h"
#include "params/eeprom_map.h"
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

// A complete read cycle brings the coefficients and the readings; a complete parameter read the
// coefficients alone.
void UIDemo01::noteCalibrationSource() {
    const BatchProgress& progress = batches->progress();
    if (progress.value() < progress.maximum())
        return;
    if (opMode == MODE_SINGLE_READ || opMode == MODE_CYCLIC_READ)
        calibrationSource = {true, true};
    else if (opMode == MODE_PARAM_READ && isCompleteBlockBatch())
        calibrationSource.coefficients = true;
}

bool UIDemo01::mayCalibrate() {
    if (calibrationSource.complete())
        return true;
    Dialogs::warning(this, tr("请先读取数据：校准要用板子送来的读数和校准值"));
    return false;
}

void UIDemo01::calibrateCellVoltage(int cell) {
    const QLineEdit* input = calibrationPage->cellInput(cell);
    if (!input || !mayCalibrate())
        return;
    const uint16_t offset = calibration::cellGainOffset(cell);
    const calibration::CellGain gain =
        calibration::calibrateCell(protocol::readU16(manager->GetEeprom() + offset),
                                   calibration::trueMillivolts(input->text()), cellVoltage[cell - 1]);
    gain.log();
    if (gain.outcome == calibration::Outcome::OutOfRange)
        Dialogs::warning(this, tr("校准值超出范围"));
    if (gain.outcome != calibration::Outcome::Write)
        return;
    writeEepromBytes(offset, calibration::coefficientBytes(gain.written()));
    // The write is on the line; the read that follows shows what it did.
    readOnce();
}

void UIDemo01::calibrateTemperature(int sensor) {
    const QLineEdit* input = calibrationPage->temperatureInput(sensor);
    if (!input || !mayCalibrate())
        return;
    const uint16_t offset = calibration::temperatureCorrectionOffset(sensor);
    const uint8_t correction = calibration::calibrateTemperature(
        manager->GetEeprom()[offset], calibration::trueCelsius(input->text()), temperature[sensor - 1]);
    writeEepromBytes(offset, QByteArray(1, static_cast<char>(correction)));
    readOnce();
}

void UIDemo01::calibrateCurrent() {
    if (!mayCalibrate())
        return;
    const calibration::CurrentFactor factor = calibration::calibrateCurrent(
        protocol::readU16(manager->GetEeprom() + eeprommap::CURRENT_FACTOR),
        calibration::trueMilliamps(calibrationPage->currentInput()->text()), lastCurrent);
    factor.log();
    if (factor.outcome != calibration::Outcome::Write)
        return;
    writeEepromBytes(eeprommap::CURRENT_FACTOR, calibration::coefficientBytes(factor.written()));
    readOnce();
}

void UIDemo01::ClearCurrentOffset() {
    writeEepromBytes(eeprommap::CURRENT_OFFSET_HIGH, QByteArray(1, '\0'));
}
