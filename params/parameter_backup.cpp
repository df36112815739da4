/*
 * Writes an image to a file named after board address and time, and reports success only once the
 * file has been read back and compared. save() makes the folder, picks a free path, writes and
 * compares, and the first step that fails ends it with an error text and an empty path.
 */
#include "params/parameter_backup.h"

#include "files/folders.h"
#include "link/protocol.h"
#include "params/eeprom_file.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <array>

namespace parameterbackup {

namespace {

QString newPath(const QDir& dir, const QString& name) {
    QString path = dir.filePath(name);
    // Two backups within one second keep both.
    for (int copy = 2; QFileInfo::exists(path); ++copy)
        path = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral("-%1.eeprom").arg(copy));
    return path;
}

bool holdsImage(const QString& path, const uint8_t* image) {
    std::array<uint8_t, protocol::EEPROM_SIZE> readBack{};
    return EepromFile::load(path, readBack.data()) && std::equal(readBack.cbegin(), readBack.cend(), image);
}

} // namespace

QString directory() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups");
}

QString windowProgramDirectory() {
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kelvane/backups");
}

QString fileName(uint8_t address, const QDateTime& when) {
    return QStringLiteral("eeprom-0x%1-%2.eeprom")
        .arg(address, 2, 16, QLatin1Char('0'))
        .arg(when.toString(QStringLiteral("yyyyMMdd-hhmmss")));
}

Outcome save(const QString& folder, const uint8_t* image, uint8_t address, const QDateTime& when) {
    QString reason;
    if (!folders::make(folder, reason))
        return {{}, QStringLiteral("cannot make the folder %1: %2").arg(folder, reason)};
    const QString path = newPath(QDir(folder), fileName(address, when));
    if (!EepromFile::save(path, image, &reason))
        return {{}, QStringLiteral("cannot write %1: %2").arg(path, reason)};
    if (!holdsImage(path, image)) {
        // A file that failed the comparison is deleted so that nobody imports it later as a good
        // backup.
        QFile::remove(path);
        return {{}, QStringLiteral("%1 does not read back as what was saved").arg(path)};
    }
    return {path, {}};
}

} // namespace parameterbackup
