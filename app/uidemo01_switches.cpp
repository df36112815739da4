#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/batch_runner.h"
#include "monitor/battery_page_view.h"
#include "monitor/switch_controls.h"
#include "params/eeprom_map.h"

void UIDemo01::showSwitchState() {
    batteryPage->showSwitchState(switchFlags);
}

void UIDemo01::toggleSwitchBit(int bit) {
    if (confirmOperation() != 0)
        return;
    // The display follows the byte read back from the board, not the one requested.
    switchFlags = switchcontrols::toggled(switchFlags, bit);
    stopReading();
    // The write and its read-back are one batch, so the page refreshes from what the board kept.
    const auto address = static_cast<uint8_t>(batteryAddress);
    manager->WriteEeprom(address, eeprommap::SWITCH_FLAGS, 1, &switchFlags);
    manager->ReadEeprom(address, eeprommap::SWITCH_FLAGS);
    batches->begin(MODE_PARAM_READ, 2);
}

void UIDemo01::showSwitchReply(recordcells::Switch which, const uint8_t* frame) {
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
    batches->begin(MODE_WRITE, 1);
}
