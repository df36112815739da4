#pragma once

#include <QDateTime>
#include <QString>
#include <cstdint>

// Before the first bulk write after a read, the image read from the board is kept as a parameter
// file, so that a write that went wrong can be undone by importing it.
namespace parameterbackup {

// The path of a backup that is on the disk whole, or why there is none.
struct Outcome {
    QString path;
    QString error;

    bool saved() const { return !path.isEmpty(); }
};

// The folder "backups" in the application's data folder.
QString directory();
// The same folder of the window program "kelvane", for the command-line tool.
QString windowProgramDirectory();
// "eeprom-0x16-20261214-093015.eeprom": board address, date and time.
QString fileName(uint8_t address, const QDateTime& when);
// Saves the image into folder under a new name, synced to the disk, and reads it back: saved()
// only when the file holds the whole image.
Outcome save(const QString& folder, const uint8_t* image, uint8_t address,
             const QDateTime& when = QDateTime::currentDateTime());

} // namespace parameterbackup
