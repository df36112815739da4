#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/op_mode.h"
#include "monitor/switch_controls.h"
#include "params/afe_registers.h"
#include "params/eeprom_map.h"

void UIDemo01::ShowParameters(const uint8_t* image, bool quiet) {
    // The parameter page's fields join the battery page's share of a refresh here.
    batteryPage->showBalanceSettings(image);
    switchFlags = image[eeprommap::SWITCH_FLAGS];
    showSwitchState();
    if (!quiet)
        DumpAfeRegisters(image);
}

void UIDemo01::OnBatchFinished(RSP_READ_EEPROM_DATA*) {
    if (refreshesParameters(opMode))
        ShowParameters(manager->GetEeprom(), false);
}
