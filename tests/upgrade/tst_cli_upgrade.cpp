// kelvane-cli upgrade against the simulated board on a pseudo-terminal, and set-access-code.

#include "support/cli_process.h"
#include "upgrade/access_code.h"
#include "upgrade/firmware_image.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Sizes that stand for no file at all and for a directory of the name.
constexpr qint64 NO_FILE = -1;
constexpr qint64 A_DIRECTORY = -2;

// The low byte of i * 31 repeats every 256 bytes; the i >> 8 part breaks that repeat. Byte 0 is
// 0x00 while byte 256 is 0x01, so blocks delivered in the wrong order change the image.
QByteArray imageBytes(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31) ^ (i >> 8));
    return bytes;
}

} // namespace

// Runs the command line program as a process of its own and judges it by exit code, output and
// what the simulator saw. The tests share one temporary folder, so each uses file names that do
// not clash with another's.
class CliUpgradeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();

    void uploadsTheImage();
    void boardRefusalFails_data();
    void boardRefusalFails();
    void refusedFileSendsNothing_data();
    void refusedFileSendsNothing();
    void setAccessCodeStoresItsHash_data();
    void setAccessCodeStoresItsHash();

private:
    QString writeImage(const QString& name, const QByteArray& bytes);
    QTemporaryDir files;
};

// A skip here skips every test of the class, also the access code tests, which start no simulator.
void CliUpgradeTest::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
}

// Returns the full path, or a null string when the file cannot be opened or takes fewer bytes than
// given. The file is closed on return, so the bytes are on disk before the program under test
// opens it.
QString CliUpgradeTest::writeImage(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

void CliUpgradeTest::uploadsTheImage() {
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // 262144 bytes make 4096 packets of 64, the total that the progress lines name.
    const QByteArray bytes = imageBytes(256 * 1024);
    const firmware::Image image(bytes);
    const CliRun run = runCli({"--port", sim.portPath(), "upgrade", writeImage("image.bin", bytes)});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.outLines(), QStringList{"upgrade successful"});
    // Not a terminal: one line per 10 %.
    QStringList progress;
    // Progress goes to standard error, and standard output carries only the result line. Lines
    // without a percent sign are passed over, so other messages there do not upset the count.
    for (const QString& line : run.err.split('\n', Qt::SkipEmptyParts)) {
        if (line.contains('%'))
            progress << line;
    }
    QCOMPARE(progress.size(), 10);
    // 10 % of 4096 is 409.6, so packet 410 is the first to reach it.
    QCOMPARE(progress.first(), QStringLiteral("upgrade: 10% (410/4096 packets)"));
    QCOMPARE(progress.last(), QStringLiteral("upgrade: 100% (4096/4096 packets)"));
    // The simulator reports the length and check values of what it received; comparing them with
    // the host's own values shows that the image arrived whole.
    QVERIFY(sim.waitForLine(QString::asprintf("firmware received: 262144 bytes, CRC-8 0x%02X, sum 0x%04X",
                                              image.crc(), image.sum())));
}

// The rows refuse at different points: the announcement through --ota-status, or the request
// counted by n in a fault rule. Status 9 has no text of its own, and the last row refuses while
// still naming a next packet.
void CliUpgradeTest::boardRefusalFails_data() {
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QString>("message");
    QTest::newRow("announcement refused, discharging")
        << QStringList{"--ota-status", "1"}
        << "the board refused the upgrade: the pack is discharging (status 1)";
    QTest::newRow("packet refused, status 9")
        << QStringList{"--fault", "ota-refuse:n=6,status=9"}
        << "the board refused the upgrade: reason unspecified (status 9)";
    QTest::newRow("packet refused, next packet named")
        << QStringList{"--fault", "ota-refuse-next:n=3,status=3"}
        << "the board refused the upgrade: the board is protected (status 3)";
}

void CliUpgradeTest::boardRefusalFails() {
    QFETCH(QStringList, board);
    QFETCH(QString, message);
    SimProcess sim(board);
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // 5000 bytes are 79 packets, 78 full ones and one of 8 bytes, so a refusal at request 3 or 6
    // comes long before the transfer could end.
    const CliRun run =
        runCli({"--port", sim.portPath(), "upgrade", writeImage("refused.bin", imageBytes(5000))});
    QCOMPARE(run.exitCode, 1);
    QVERIFY(run.out.isEmpty());
    QVERIFY2(run.err.contains("kelvane-cli: " + message), qPrintable(run.err));
}

void CliUpgradeTest::refusedFileSendsNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    QTest::newRow("missing") << "missing.bin" << NO_FILE << "missing.bin: no such file";
    QTest::newRow("a directory") << "folder.bin" << A_DIRECTORY << "folder.bin: is a directory";
    QTest::newRow("empty") << "empty.bin" << qint64(0) << "empty.bin: the file is empty";
    QTest::newRow("more than 65535 packets")
        << "large.bin" << firmware::MAX_IMAGE_SIZE + 1 << "file too large";
}

void CliUpgradeTest::refusedFileSendsNothing() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    const QString path = files.filePath(name);
    // NO_FILE matches neither this test nor the next, so nothing is created and the path stays
    // missing.
    if (size == A_DIRECTORY)
        QVERIFY(QDir().mkdir(path));
    // The file gets its length from resize() without the test writing any data. The block closes
    // it before the program runs.
    if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    SimProcess sim({"--verbose"});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const CliRun run = runCli({"--port", sim.portPath(), "upgrade", path});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
    // With --verbose the simulator logs the requests it receives. No first one in its log means
    // the file was refused before anything went out on the line.
    QVERIFY(!sim.errorOutput().contains("#1 rx"));
}

// The first two rows show that a line end is not part of the code and need not be there; with no
// input at all the command must fail.
void CliUpgradeTest::setAccessCodeStoresItsHash_data() {
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("matching");
    QTest::newRow("a code") << QByteArray("Field Service 2\n") << 0 << "Field Service 2";
    QTest::newRow("without a line end") << QByteArray("x-1") << 0 << "x-1";
    QTest::newRow("nothing") << QByteArray() << 1 << "";
}

void CliUpgradeTest::setAccessCodeStoresItsHash() {
    QFETCH(QByteArray, input);
    QFETCH(int, exitCode);
    QFETCH(QString, matching);
    // A known code is stored first, so the test can tell a replaced code from one left alone.
    QVERIFY(accesscode::store(QStringLiteral("before")));
    const CliRun run = runCli({"set-access-code"}, input);
    QCOMPARE(run.exitCode, exitCode);
    // A failed run must leave the earlier code in force.
    if (exitCode != 0) {
        QVERIFY(accesscode::matches(QStringLiteral("before")));
        return;
    }
    QVERIFY(accesscode::matches(matching));
    QVERIFY(!accesscode::matches(QStringLiteral("before")));
    // The settings must hold no trace of the code as typed, so the stored text is read directly
    // rather than through accesscode.
    const QString stored = QSettings(QStringLiteral("kelvane"), QStringLiteral("Com"))
                               .value(QStringLiteral("AccessCodeHash"))
                               .toString();
    QVERIFY(!stored.contains(matching));
}

QTEST_GUILESS_MAIN(CliUpgradeTest)
#include "tst_cli_upgrade.moc"
