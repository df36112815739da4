#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// Before the first bulk write after a read, the image read from the board is kept as a parameter
// file, so that a write that went wrong can be undone by importing it.
namespace parameterbackup {

// The folder "backups" in the application's data folder.
QString directory();
// The same folder of the window program "kelvane", for the command-line tool.
QString windowProgramDirectory();
// "eeprom-0x16-20261214-093015.eeprom": board address, date and time.
QString fileName(uint8_t address, const QDateTime& when);
// Saves the image into folder under a new name; the path, or empty when it could not be written.
QString save(const QString& folder, const uint8_t* image, uint8_t address,
             const QDateTime& when = QDateTime::currentDateTime());

} // namespace parameterbackup
