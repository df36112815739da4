#include "app/uidemo01.h"

#include "monitor/battery_page_view.h"
#include "monitor/switch_controls.h"
#include "session/board_session.h"
#include "session/parameter_jobs.h"
#include "session/switch_jobs.h"

void UIDemo01::showSwitchState() {
    batteryPage->showSwitchState(switchFlags);
}

// The click asks for the opposite of the state shown; the other bits of the byte are the board's,
// and the display follows the byte read back from the board, not the one requested.
void UIDemo01::toggleSwitchBit(int bit) {
    if (confirmOperation() != 0)
        return;
    const bool on = !switchcontrols::isBitOn(switchFlags, bit);
    stopReading();
    runJob(FieldWriteJob::switchBit(bit, on));
}

void UIDemo01::showSwitchReply(recordcells::Switch which) {
    batteryPage->showImageSwitch(which, session->live().isOn(which));
}

void UIDemo01::onImageSwitchToggled(recordcells::Switch which, bool on) {
    stopReading();
    runJob(new FunctionSwitchJob(which, on));
}
