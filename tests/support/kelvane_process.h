#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSharedMemory>
#include <QStandardPaths>
#include <QSystemSemaphore>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// Runs the real kelvane executable from $KELVANE_BIN_DIR under a name of its own (a symbolic
// link), so its single-instance key and settings scope belong to this test run only; they go with
// the launcher, its settings and data folders too.
class KelvaneLauncher {
public:
    explicit KelvaneLauncher(const QString& tag)
        : name(QStringLiteral("kelvane-%1-%2").arg(tag).arg(QCoreApplication::applicationPid())) {
        const QString target =
            QDir(qEnvironmentVariable("KELVANE_BIN_DIR")).filePath(QStringLiteral("kelvane"));
        if (QFileInfo(target).isExecutable() && links.isValid())
            QFile::link(target, links.filePath(name));
    }
    ~KelvaneLauncher() {
        releaseOrphanedSegment();
        for (const auto location :
             {QStandardPaths::GenericConfigLocation, QStandardPaths::GenericDataLocation})
            QDir(QDir(QStandardPaths::writableLocation(location)).filePath(name)).removeRecursively();
    }

    bool isValid() const { return QFileInfo::exists(program()); }
    QString program() const { return links.filePath(name); }
    // The single-instance key and the application name of the started program.
    QString applicationName() const { return name; }

    std::unique_ptr<QProcess>
    start(const QString& workDir, const QStringList& arguments,
          const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        auto process = std::make_unique<QProcess>();
        process->setWorkingDirectory(workDir);
        process->setProcessEnvironment(environment);
        process->start(program(), arguments);
        return process;
    }

    // A killed instance leaves its segment and the segment's lock behind; free both so that no
    // test run leaves anything in the system.
    void releaseOrphanedSegment() const {
        {
            QSharedMemory segment(name);
            if (segment.attach())
                segment.detach();
        }
        QSystemSemaphore lock(name, 1, QSystemSemaphore::Create);
    }

private:
    QTemporaryDir links;
    const QString name;
};

inline QString readText(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// True while the process exists and is not a zombie.
inline bool processAlive(qint64 pid) {
    const QString stat = readText(QStringLiteral("/proc/%1/stat").arg(pid));
    if (stat.isEmpty())
        return false;
    const int afterName = stat.lastIndexOf(QLatin1Char(')'));
    return afterName > 0 && stat.mid(afterName + 2, 1) != QLatin1String("Z");
}

constexpr int START_TIMEOUT_MS = 60000;
