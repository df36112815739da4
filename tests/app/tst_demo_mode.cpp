/*
 * Runs the built tool as a separate process and checks its demo mode from outside: exit status,
 * output, saved pictures, log and stored settings. The tests start it through KelvaneLauncher in a
 * temporary folder of their own. Two of them take the simulator's process id from the log through
 * demoBoard(), to check that the simulator doesn't outlive the tool.
 */
#include "support/kelvane_process.h"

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
    void withoutDisplay_data();
    void withoutDisplay();

private:
    // The simulator's process id and terminal from the tool's log line "demo board <pid> "<path>"".
    static bool demoBoard(const QString& log, qint64* pid, QString* path);
};

// A skip in initTestCase() skips the whole test class, so a build without the simulator reports a
// skip instead of failures.
void DemoModeTest::initTestCase() {
    const QString simulator =
        QDir(qEnvironmentVariable("KELVANE_BIN_DIR")).filePath(QStringLiteral("kelvane-board-sim"));
    if (!QFileInfo(simulator).isExecutable())
        QSKIP("kelvane-board-sim is not built");
}

// Returns false and leaves the outputs alone until the line is in the log, so it can be polled. A
// line containing ') demo board 4711 "/dev/pts/3"' gives 4711 and /dev/pts/3.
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
        // On Linux, QSettings keeps its user files below this folder. With a plain file in its
        // place, no path below it can be created, whatever the permissions.
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), blocked);
    }

    auto tool = launcher.start(dir.path(), {QStringLiteral("--demo"), QStringLiteral("--screenshots"), shots},
                               environment);
    QVERIFY(tool->waitForFinished(4 * START_TIMEOUT_MS));
    // Checked before the exit code, which means nothing after a crash.
    QCOMPARE(tool->exitStatus(), QProcess::NormalExit);
    QCOMPARE(tool->exitCode(), 0);

    const QStringList pictures{"page1.png", "page2.png", "page3.png",
                               "page4.png", "page5.png", "page5-chart.png"};
    for (const QString& picture : pictures) {
        const QImage shot(QDir(shots).filePath(picture));
        // QImage is null when the file is missing or can't be decoded; the message names the
        // picture concerned.
        QVERIFY2(!shot.isNull(), qPrintable(picture));
        QCOMPARE(shot.size(), QSize(1050, 674));
    }

    qint64 simulatorPid = 0;
    QString portPath;
    // The tool has ended, so its log is complete and one read is enough.
    QVERIFY(demoBoard(readText(dir.filePath(QStringLiteral("log.txt"))), &simulatorPid, &portPath));
    QVERIFY(portPath.startsWith(QStringLiteral("/dev/")));
    // The simulator is a process of its own and may end slightly after the tool, so this polls
    // instead of checking once.
    QTRY_VERIFY(!processAlive(simulatorPid));

    // The port reaches the window directly; nothing is stored for it.
    QSettings demoScope(QStringLiteral("kelvane-demo"), QStringLiteral("Com"));
    QVERIFY(!demoScope.contains(QStringLiteral("PortName")));
    QSettings userScope(launcher.applicationName(), QStringLiteral("Com"));
    QVERIFY2(userScope.allKeys().isEmpty(), "the demo must leave the user's settings alone");
}

// On Unix, kill() sends SIGKILL, which leaves the tool no chance to stop its simulator. The
// simulator has to end without the tool's help.
void DemoModeTest::simulatedBoardEndsWhenTheToolIsKilled() {
    KelvaneLauncher launcher(QStringLiteral("demokill"));
    QVERIFY(launcher.isValid());
    QTemporaryDir dir;
    auto tool = launcher.start(dir.path(), {QStringLiteral("--demo")});

    qint64 simulatorPid = 0;
    QString portPath;
    // The tool is still running and writing its log, so the log is read again until the line
    // appears.
    QTRY_VERIFY_WITH_TIMEOUT(
        demoBoard(readText(dir.filePath(QStringLiteral("log.txt"))), &simulatorPid, &portPath),
        START_TIMEOUT_MS);
    // Without this check, a simulator that had already died by itself would let the last check
    // pass.
    QVERIFY(processAlive(simulatorPid));

    tool->kill();
    QVERIFY(tool->waitForFinished(START_TIMEOUT_MS));
    QTRY_VERIFY_WITH_TIMEOUT(!processAlive(simulatorPid), 10000);
}

// The expected output is compared in two ways: a row with a non-zero exit code must match standard
// error exactly, while a row with exit code 0 needs its text somewhere in standard output.
void DemoModeTest::withoutDisplay_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<bool>("screenshots");

    QTest::newRow("the window needs one") << QStringList{"--demo"} << 1
                                          << "kelvane: no display to show the window on (DISPLAY and "
                                             "WAYLAND_DISPLAY are not set): start it in a "
                                             "desktop session or under xvfb-run, or save the pages with "
                                             "--screenshots FOLDER, which needs none\n"
                                          << false;
    QTest::newRow("screenshots need none")
        << QStringList{"--demo", "--screenshots"} << 0 << QString() << true;
    QTest::newRow("the help needs none") << QStringList{"--help"} << 0 << "--screenshots <folder>" << false;
}

// Nothing names a display or a platform: the window cannot open, but the tool says so and ends.
void DemoModeTest::withoutDisplay() {
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(bool, screenshots);
    KelvaneLauncher launcher(QStringLiteral("nodisplay"));
    QVERIFY(launcher.isValid());
    QTemporaryDir dir;
    const QString shots = dir.filePath(QStringLiteral("shots"));
    // The row ends with --screenshots, so the folder appended here becomes that option's value. It
    // can't stand in the data table because the temporary folder is new for each run.
    if (screenshots)
        arguments << shots;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // QT_QPA_PLATFORM goes too: an inherited value such as offscreen would let the window open
    // without a display, and the first row would not see the error.
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
        environment.remove(QLatin1String(name));

    auto tool = launcher.start(dir.path(), arguments, environment);
    QVERIFY(tool->waitForFinished(4 * START_TIMEOUT_MS));
    const QString out = QString::fromUtf8(tool->readAllStandardOutput());
    const QString err = QString::fromUtf8(tool->readAllStandardError());

    // Standard error serves as the failure message, so a crash shows what the tool last said.
    QVERIFY2(tool->exitStatus() == QProcess::NormalExit, qPrintable(err));
    QCOMPARE(tool->exitCode(), exitCode);
    if (exitCode != 0)
        QCOMPARE(err, output);
    else
        QVERIFY2(out.contains(output), qPrintable(out));
    // The exit code alone wouldn't show that pages were drawn, so one picture is loaded and its
    // size compared.
    if (screenshots)
        QCOMPARE(QImage(QDir(shots).filePath(QStringLiteral("page5-chart.png"))).size(), QSize(1050, 674));
}

// The guiless main creates only a QCoreApplication, so the test itself runs without a display;
// QImage doesn't need one.
QTEST_GUILESS_MAIN(DemoModeTest)
#include "tst_demo_mode.moc"
