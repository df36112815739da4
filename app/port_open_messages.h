#pragma once

#include "link/port_access.h"

#include <QCoreApplication>
#include <QString>

// What the window tells the user about a port that would not open: the settings dialog's refusal
// and the status row say the same.
class PortOpenMessages {
    Q_DECLARE_TR_FUNCTIONS(PortOpenMessages)
public:
    // Empty for an open that succeeded and for failures the user cannot act on.
    static QString text(PortOpenFailure failure, const QString& portName);
};
