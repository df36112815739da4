/*
 * Handles the battery page's switches, both those stored as EEPROM bits and those with their own
 * commands.
 */
#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/switch_controls.h"

void UIDemo01::showSwitchState() {
    batteryPage->showSwitchState(switchFlags);
}

void UIDemo01::toggleSwitchBit(int bit) {
    // Any result other than 0 cancels before the flags or the current reading are touched.
    if (confirmOperation() != 0)
        return;
    // The display follows the byte read back from the board, not the one requested.
    switchFlags = switchcontrols::toggled(switchFlags, bit);
    stopReading();
    opMode = MODE_WRITE;
    const auto address = static_cast<uint8_t>(batteryAddress);
    manager->WriteEeprom(address, switchcontrols::SWITCH_FLAGS_OFFSET, 1, &switchFlags);
    beginTransfer(1);
    // The mode changes to a parameter read because a plain write batch does not refresh the
    // parameter page when the queue drains.
    opMode = MODE_PARAM_READ;
    manager->ReadEeprom(address, switchcontrols::SWITCH_FLAGS_OFFSET);
}

void UIDemo01::showSwitchReply(recordcells::Switch which, const uint8_t* frame) {
    // The history records the state the page returns, which keeps the recorded cell in step with
    // the display.
    const bool shown = batteryPage->showImageSwitch(which, livedata::decodeSwitchState(frame));
    const recordcells::RecordCell cell = recordcells::switchState(which, shown);
    setRecordCell(cell.column, cell.text);
}

void UIDemo01::onImageSwitchToggled(recordcells::Switch which, bool on) {
    const auto address = static_cast<uint8_t>(batteryAddress);
    const uint8_t command = switchcontrols::commandByte(on);
    if (which == recordcells::Switch::Heating)
        manager->SetHeat(address, command);
    else
        manager->SetBalance(address, command);
    beginTransfer(1);
    opMode = MODE_WRITE;
}
