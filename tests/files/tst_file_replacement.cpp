// Replacing a file through a temporary file, a sync and a rename: whatever step fails, the earlier
// file is as it was, the reason is the system's, and no temporary file is left behind.

#include "files/file_replacement.h"
#include "files/folders.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

const QByteArray EARLIER("the earlier file\n");
// Longer than the limit set in the failure test, so that the write breaks off part of the way.
const QByteArray NEW_CONTENTS(4096, 'n');

// The expected text comes from strerror as well, so the comparison does not depend on the wording
// of one system.
QString reasonOf(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// A file that cannot be opened reads as empty, which still fails a comparison with the constants
// above, as neither is empty.
QByteArray contentsOf(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// The file size limit of the process stands in for a full disk while it lives.
class FileSizeLimit {
public:
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with
    // EFBIG, so it is set before the limit is lowered.
    explicit FileSizeLimit(rlim_t bytes) : previousHandler(std::signal(SIGXFSZ, SIG_IGN)) {
        getrlimit(RLIMIT_FSIZE, &previous);
        // Only the soft limit changes; an unprivileged process could not raise a lowered hard
        // limit again.
        const rlimit limit{bytes, previous.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limit);
    }
    ~FileSizeLimit() {
        // The limit goes back first, so the default action of the signal never meets the lowered
        // limit.
        setrlimit(RLIMIT_FSIZE, &previous);
        std::signal(SIGXFSZ, previousHandler);
    }
    // A copy would restore the limit a second time, perhaps while another object still needs it.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit previous{};
    void (*previousHandler)(int);
};

} // namespace

class TestFileReplacement : public QObject {
    Q_OBJECT
private slots:
    void init();

    void replacesTheFileAndKeepsItsPermissions();
    void failureKeepsTheEarlierFile_data();
    void failureKeepsTheEarlierFile();
    void folderIsMadeWithItsParents();
    void fileInAFoldersPlaceIsNamed();

private:
    // Hidden entries and folders count too, so a leftover temporary file shows whatever its name
    // begins with.
    QStringList entries() const {
        return QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<QTemporaryDir> dir;
};

// QtTest calls this before each test and each data row. Assigning the new folder removes the
// previous one with its contents, so every row starts empty.
void TestFileReplacement::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void TestFileReplacement::replacesTheFileAndKeepsItsPermissions() {
    const QString target = dir->filePath("target");
    QFile earlier(target);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write(EARLIER);
    earlier.close();
    // chmod sets the mode exactly, whatever the umask, so 0640 can be expected after the
    // replacement.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 0640), 0);

    QString error;
    QVERIFY2(filereplacement::replace(target, NEW_CONTENTS, error), qPrintable(error));
    QCOMPARE(contentsOf(target), NEW_CONTENTS);
    struct stat status {};
    QCOMPARE(::stat(QFile::encodeName(target).constData(), &status), 0);
    // The mask drops the file type bits from st_mode.
    QCOMPARE(status.st_mode & 07777, mode_t(0640));
    QCOMPARE(entries(), QStringList{"target"});
}

void TestFileReplacement::failureKeepsTheEarlierFile_data() {
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("reason");
    // EFBIG, not ENOSPC, since a size limit plays the full disk.
    QTest::newRow("the disk takes part of the file") << "limited" << EFBIG;
    QTest::newRow("a folder of the target's name") << "folder" << EISDIR;
    QTest::newRow("a missing folder") << "missing" << ENOENT;
}

void TestFileReplacement::failureKeepsTheEarlierFile() {
    QFETCH(QString, place);
    QFETCH(int, reason);
    const QString target = dir->filePath(place == "missing" ? "missing/target" : "target");
    if (place == "folder") {
        QVERIFY(QDir(dir->path()).mkdir("target"));
    } else if (place == "limited") {
        QFile earlier(target);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        // The file is closed at the end of this block, so its contents are on record before the
        // limit applies.
        earlier.write(EARLIER);
    }
    const QStringList before = entries();

    QString error;
    bool replaced = false;
    {
        // Half of 4096 leaves room for 2048 bytes. The limit holds only in this block, so that the
        // output of the test itself is not cut.
        const FileSizeLimit limit(place == "limited" ? NEW_CONTENTS.size() / 2 : RLIM_INFINITY);
        replaced = filereplacement::replace(target, NEW_CONTENTS, error);
    }

    QVERIFY(!replaced);
    QCOMPARE(error, reasonOf(reason));
    // For the missing folder this also shows that it was not created.
    QCOMPARE(entries(), before);
    if (place == "limited")
        QCOMPARE(contentsOf(target), EARLIER);
}

void TestFileReplacement::folderIsMadeWithItsParents() {
    const QString folder = dir->filePath("a/b/c");
    QString error;
    QVERIFY2(folders::make(folder, error), qPrintable(error));
    QVERIFY(QFileInfo(folder).isDir());
    // Making a folder that is there already counts as success.
    QVERIFY2(folders::make(folder, error), qPrintable(error));
}

void TestFileReplacement::fileInAFoldersPlaceIsNamed() {
    QFile blocker(dir->filePath("a"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    QString error;
    // "a" is a file, so no folder can be made below it and the system's reason is ENOTDIR.
    QVERIFY(!folders::make(dir->filePath("a/b"), error));
    QCOMPARE(error, reasonOf(ENOTDIR));
}

QTEST_GUILESS_MAIN(TestFileReplacement)
#include "tst_file_replacement.moc"
