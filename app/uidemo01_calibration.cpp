#include "app/uidemo01.h"

#include "app/dialogs.h"
#include "calibration/calibration.h"
#include "calibration/calibration_page_view.h"
#include "link/serial_port_manager.h"
#include "monitor/batch_runner.h"
#include "params/eeprom_map.h"

#include <QLineEdit>

namespace {

QByteArray u16Bytes(uint16_t value) {
    uint8_t bytes[2];
    protocol::writeU16(bytes, value);
    return QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

} // namespace

void UIDemo01::connectCalibration() {
    connect(calibrationPage, &CalibrationPageView::cellCalibrationClicked, this,
            &UIDemo01::calibrateCellVoltage);
    connect(calibrationPage, &CalibrationPageView::temperatureCalibrationClicked, this,
            &UIDemo01::calibrateTemperature);
    connect(calibrationPage, &CalibrationPageView::currentCalibrationClicked, this,
            &UIDemo01::calibrateCurrent);
    connect(calibrationPage, &CalibrationPageView::clearOffsetClicked, this, &UIDemo01::ClearCurrentOffset);
}

void UIDemo01::calibrateCellVoltage(int cell) {
    const QLineEdit* input = calibrationPage->cellInput(cell);
    if (!input)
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
    writeCalibration(offset, u16Bytes(gain.written()));
    // The write is on the line; the read that follows shows what it did.
    readOnce();
}

void UIDemo01::calibrateTemperature(int sensor) {
    const QLineEdit* input = calibrationPage->temperatureInput(sensor);
    if (!input)
        return;
    const uint16_t offset = calibration::temperatureCorrectionOffset(sensor);
    const uint8_t correction = calibration::calibrateTemperature(
        manager->GetEeprom()[offset], calibration::trueCelsius(input->text()), temperature[sensor - 1]);
    writeCalibration(offset, QByteArray(1, static_cast<char>(correction)));
    readOnce();
}

void UIDemo01::calibrateCurrent() {
    const calibration::CurrentFactor factor = calibration::calibrateCurrent(
        protocol::readU16(manager->GetEeprom() + eeprommap::CURRENT_FACTOR),
        calibration::trueMilliamps(calibrationPage->currentInput()->text()), lastCurrent);
    factor.log();
    if (factor.outcome != calibration::Outcome::Write)
        return;
    writeCalibration(eeprommap::CURRENT_FACTOR, u16Bytes(factor.written()));
    readOnce();
}

void UIDemo01::ClearCurrentOffset() {
    writeCalibration(eeprommap::CURRENT_OFFSET_HIGH, QByteArray(1, '\0'));
}

// Also places the bytes into EepromImage, so a second calibration of the channel starts from them.
void UIDemo01::writeCalibration(uint16_t offset, const QByteArray& bytes) {
    stopReading();
    manager->WriteEeprom(static_cast<uint8_t>(batteryAddress), offset, static_cast<uint8_t>(bytes.size()),
                         reinterpret_cast<const uint8_t*>(bytes.constData()));
    batches->begin(MODE_WRITE, 1);
}
