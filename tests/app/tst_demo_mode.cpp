#include "kelvane_process.h"

#include <QImage>
#include <QRegularExpression>
#include <QSettings>
#include <QTest>

class DemoModeTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void screenshotTourSavesEveryPage_data();
    void screenshotTourSavesEveryPage();
    void simulatedBoardEndsWhenTheToolIsKilled();

private:
    // The simulator's process id and terminal from the tool's log line "demo board <pid> "<path>"".
    static bool demoBoard(const QString& log, qint64* pid, QString* path);
};

void DemoModeTest::initTestCase() {
    const QString simulator =
        QDir(qEnvironmentVariable("KELVANE_BIN_DIR")).filePath(QStringLiteral("kelvane-board-sim"));
    if (!QFileInfo(simulator).isExecutable())
        QSKIP("kelvane-board-sim is not built");
}

bool DemoModeTest::demoBoard(const QString& log, qint64* pid, QString* path) {
    const QRegularExpressionMatch match =
        QRegularExpression(QStringLiteral("\\) demo board (\\d+) \"([^\"]+)\"")).match(log);
    if (!match.hasMatch())
        return false;
    *pid = match.captured(1).toLongLong();
    *path = match.captured(2);
    return true;
}

void DemoModeTest::screenshotTourSavesEveryPage_data() {
    QTest::addColumn<bool>("settingsWritable");
    QTest::newRow("settings store writable") << true;
    // A file where the settings folder belongs: no settings can be stored, not even by root.
    QTest::newRow("settings store not writable") << false;
}

void DemoModeTest::screenshotTourSavesEveryPage() {
    QFETCH(bool, settingsWritable);
    KelvaneLauncher launcher(QStringLiteral("demo"));
    QVERIFY(launcher.isValid());
    QTemporaryDir dir;
    const QString shots = dir.filePath(QStringLiteral("shots"));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    if (!settingsWritable) {
        const QString blocked = dir.filePath(QStringLiteral("config-is-a-file"));
        QFile file(blocked);
        QVERIFY(file.open(QIODevice::WriteOnly));
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), blocked);
    }

    auto tool = launcher.start(dir.path(), {QStringLiteral("--demo"), QStringLiteral("--screenshots"), shots},
                               environment);
    QVERIFY(tool->waitForFinished(4 * START_TIMEOUT_MS));
    QCOMPARE(tool->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool->exitCode(), 0);

    const QStringList pictures{"page1.png", "page2.png", "page3.png",
                               "page4.png", "page5.png", "page5-chart.png"};
    for (const QString& picture : pictures) {
        const QImage shot(QDir(shots).filePath(picture));
        QVERIFY2(!shot.isNull(), qPrintable(picture));
        QCOMPARE(shot.size(), QSize(1050, 674));
    }

    qint64 simulatorPid = 0;
    QString portPath;
    QVERIFY(demoBoard(readText(dir.filePath(QStringLiteral("log.txt"))), &simulatorPid, &portPath));
    QVERIFY(portPath.startsWith(QStringLiteral("/dev/")));
    QTRY_VERIFY(!processAlive(simulatorPid));

    // The port reaches the window directly; nothing is stored for it.
    QSettings demoScope(QStringLiteral("kelvane-demo"), QStringLiteral("Com"));
    QVERIFY(!demoScope.contains(QStringLiteral("PortName")));
    QSettings userScope(launcher.applicationName(), QStringLiteral("Com"));
    QVERIFY2(userScope.allKeys().isEmpty(), "the demo must leave the user's settings alone");
}

void DemoModeTest::simulatedBoardEndsWhenTheToolIsKilled() {
    KelvaneLauncher launcher(QStringLiteral("demokill"));
    QVERIFY(launcher.isValid());
    QTemporaryDir dir;
    auto tool = launcher.start(dir.path(), {QStringLiteral("--demo")});

    qint64 simulatorPid = 0;
    QString portPath;
    QTRY_VERIFY_WITH_TIMEOUT(
        demoBoard(readText(dir.filePath(QStringLiteral("log.txt"))), &simulatorPid, &portPath),
        START_TIMEOUT_MS);
    QVERIFY(processAlive(simulatorPid));

    tool->kill();
    QVERIFY(tool->waitForFinished(START_TIMEOUT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(simulatorPid), 10000);
}

QTEST_GUILESS_MAIN(DemoModeTest)
#include "tst_demo_mode.moc"
