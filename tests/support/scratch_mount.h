#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <unistd.h>

// A small tmpfs mounted over a folder for one test: a disk that fills up, or a folder that is
// read-only even for root. Mounting needs root; the folder is unmounted when the object goes.
class ScratchMount {
public:
    static bool isPossible() { return ::geteuid() == 0; }

    // `options` as for mount -o, such as "size=8k" or "ro".
    ScratchMount(const QString& folder, const QString& options) : folder(folder) {
        mounted = QProcess::execute(QStringLiteral("mount"),
                                    {QStringLiteral("-t"), QStringLiteral("tmpfs"), QStringLiteral("-o"),
                                     options, QStringLiteral("tmpfs"), folder}) == 0;
    }
    ~ScratchMount() {
        if (mounted)
            QProcess::execute(QStringLiteral("umount"), {folder});
    }
    ScratchMount(const ScratchMount&) = delete;
    ScratchMount& operator=(const ScratchMount&) = delete;

    bool isMounted() const { return mounted; }

    // Takes every page that is left with one file; false when the disk still takes more.
    bool fillUp() const {
        QFile filler(QDir(folder).filePath(QStringLiteral("filler")));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered))
            return false;
        const QByteArray page(4096, 'x');
        while (filler.write(page) == page.size()) {
        }
        return filler.write(QByteArray(1, 'x')) != 1;
    }

private:
    const QString folder;
    bool mounted = false;
};
