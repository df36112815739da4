#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/switch_controls.h"

void UIDemo01::ShowParameters(const uint8_t* image, [[maybe_unused]] bool quiet) {
    // quiet suppresses the AFE register dump that the parameter page logs with its refresh.
    batteryPage->showBalanceSettings(image);
    switchFlags = image[switchcontrols::SWITCH_FLAGS_OFFSET];
    showSwitchState();
}

void UIDemo01::OnBatchFinished(RSP_READ_EEPROM_DATA*) {
    if (refreshesParameters(opMode))
        ShowParameters(manager->GetEeprom(), false);
}
