/*
 * Settles under which names settings are stored: a chosen organisation wins, then the
 * application's name, then the program's own.
 */
#include "settings/settings_scope.h"

#include <QCoreApplication>

namespace {

QString overriddenOrganisation;

} // namespace

namespace settingsstore {

QString programOrganisation() {
    return QStringLiteral("kelvane");
}

QString demoOrganisation() {
    return QStringLiteral("kelvane-demo");
}

QString organisation() {
    if (!overriddenOrganisation.isEmpty())
        return overriddenOrganisation;
    const QString appName = QCoreApplication::applicationName();
    return appName.isEmpty() ? programOrganisation() : appName;
}

void setOrganisation(const QString& name) {
    // Affects later lookups only; an empty name drops the choice.
    overriddenOrganisation = name;
}

QString applicationName() {
    return QStringLiteral("Com");
}

} // namespace settingsstore
