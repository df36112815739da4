#pragma once

#include <QString>

class QWidget;

// In read-only mode every control that would write to the board is off, and says why in its tool
// tip: the switches, the parameter fields and "写入参数", the calibrations, the firmware upload and
// the console's send. Line edits stay readable (read-only); other controls are disabled.
namespace readonlycontrols {

void apply(QWidget* batteryPage, QWidget* parameterPage, QWidget* calibrationPage, QWidget* upgradePage,
           bool readOnly);
// The switch buttons, which the batches turn on and off, again as read-only mode wants them; out of
// it their state is the batches'.
void applyToSwitches(QWidget* batteryPage, bool readOnly);

} // namespace readonlycontrols
