#pragma once

#include <QString>

namespace folders {

// Makes the folder and every missing folder above it; false with the system's reason for the
// first one that could not be made (a file in a folder's place is "Not a directory").
bool make(const QString& path, QString& error);

} // namespace folders
