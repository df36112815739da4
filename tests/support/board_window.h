#pragma once

#include "app/uidemo01.h"
#include "link/connection_settings.h"

#include <memory>

// The window as the program opens it, once the settings name portName as the port to open.
inline std::unique_ptr<UIDemo01> windowOnPort(const QString& portName) {
    ConnectionSettings settings;
    settings.portName = portName;
    settings.save();
    return std::make_unique<UIDemo01>();
}
