#include "params/parameter_backup.h"

#include "params/eeprom_file.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

namespace parameterbackup {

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

QString save(const QString& folder, const uint8_t* image, uint8_t address, const QDateTime& when) {
    QDir dir(folder);
    if (!dir.mkpath(QStringLiteral(".")))
        return {};
    const QString name = fileName(address, when);
    QString path = dir.filePath(name);
    // Two backups within one second keep both.
    for (int copy = 2; QFileInfo::exists(path); ++copy)
        path = dir.filePath(QFileInfo(name).completeBaseName() + QStringLiteral("-%1.eeprom").arg(copy));
    return EepromFile::save(path, image) ? path : QString();
}

} // namespace parameterbackup
