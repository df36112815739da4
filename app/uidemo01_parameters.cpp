#include "app/uidemo01.h"

#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/switch_controls.h"

void UIDemo01::ShowParameters(const uint8_t* image, [[maybe_unused]] bool quiet) {
    // The battery page's share of a refresh from an image. The parameter page's fields and its
    // AFE register dump (skipped when quiet) belong here too.
    batteryPage->showBalanceSettings(image);
    switchFlags = image[switchcontrols::SWITCH_FLAGS_OFFSET];
    showSwitchState();
}

void UIDemo01::OnBatchFinished(RSP_READ_EEPROM_DATA*) {
    if (refreshesParameters(opMode))
        ShowParameters(manager->GetEeprom(), false);
}
