#pragma once

#include <QString>

// Where the per-user settings store keeps this program's settings: organisation and application
// names. The connection settings, the journal's switch and the access code are all stored here.
namespace settingsstore {

// The window program's own organisation, "kelvane": the command-line tool uses the window's
// connection settings, and there is one access code for the demo and the board alike.
QString programOrganisation();
// The separate organisation the demo stores under, so the user's stored settings stay untouched.
QString demoOrganisation();

// Organisation name of the store; the application's name unless a separate scope was chosen.
QString organisation();
void setOrganisation(const QString& name);
QString applicationName();

} // namespace settingsstore
