#pragma once

#include "session/port_choice.h"

#include <QCoreApplication>
#include <QString>

// What the window tells the user about a port that would not open: the settings dialog's refusal
// and the status row say the same.
class PortOpenMessages {
    Q_DECLARE_TR_FUNCTIONS(PortOpenMessages)
public:
    // Empty for an open that succeeded and for failures the user cannot act on.
    static QString text(PortOpenFailure failure, const QString& portName);
    // The name as the window shows it: a name longer than SHOWN_NAME_LENGTH characters (no
    // device has one, but a stored setting can) elided in the middle, so the window keeps its
    // width.
    static QString shownName(const QString& portName);

    static constexpr int SHOWN_NAME_LENGTH = 64;
};
