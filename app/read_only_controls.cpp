/*
 * Switches the controls that write to the board off or on, finding them by object name on the
 * pages passed in. Both entry points go through the same helper for switching off, which also sets
 * the explaining tool tip.
 */
#include "app/read_only_controls.h"

#include "params/eeprom_map.h"

#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

namespace readonlycontrols {

namespace {

// These must match the object names in the forms: a name that is not found is skipped without a
// message.
const QStringList SWITCHES = {"pushButton_10", "pushButton_11", "pushButton_5", "pushButton_9"};
const QStringList FUNCTION_SWITCHES = {"imageSwitch1", "imageSwitch2"};
const QStringList UPGRADE_CONTROLS = {"btnStartOta", "btnComTx"};
const char WRITE_ALL_BUTTON[] = "pushButton_2";

// Translated at each call, so a tool tip keeps its language until the mode is applied again.
QString reason() {
    return QCoreApplication::translate("UIDemo01", "只读模式：不向电池板写入任何内容");
}

void setOff(QWidget* control, bool readOnly) {
    if (!control)
        return;
    if (auto* edit = qobject_cast<QLineEdit*>(control))
        edit->setReadOnly(readOnly);
    else
        control->setEnabled(!readOnly);
    control->setToolTip(readOnly ? reason() : QString());
}

void setOffByName(QWidget* page, const QStringList& names, bool readOnly) {
    for (const QString& name : names)
        setOff(page->findChild<QWidget*>(name), readOnly);
}

QStringList parameterControls() {
    QStringList names{QLatin1String(WRITE_ALL_BUTTON)};
    // Taken from the parameter map, so a field added there is covered without a change here.
    for (const eeprommap::Field& field : eeprommap::fields())
        names.append(QLatin1String(field.widget));
    return names;
}

} // namespace

void applyToSwitches(QWidget* batteryPage, bool readOnly) {
    for (const QString& name : SWITCHES) {
        QWidget* control = batteryPage->findChild<QWidget*>(name);
        // Leaving read-only mode clears just the tool tip; setOff(control, false) would also
        // enable a switch that is disabled for another reason.
        if (readOnly)
            setOff(control, true);
        else if (control)
            control->setToolTip(QString());
    }
}

void apply(QWidget* batteryPage, QWidget* parameterPage, QWidget* calibrationPage, QWidget* upgradePage,
           bool readOnly) {
    applyToSwitches(batteryPage, readOnly);
    setOffByName(batteryPage, FUNCTION_SWITCHES, readOnly);
    setOffByName(parameterPage, parameterControls(), readOnly);
    // Found by type, not by name, so this covers the push buttons that exist at the time of the
    // call.
    for (QPushButton* button : calibrationPage->findChildren<QPushButton*>())
        setOff(button, readOnly);
    setOffByName(upgradePage, UPGRADE_CONTROLS, readOnly);
}

} // namespace readonlycontrols
