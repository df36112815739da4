/*
 * Checks that one running instance shuts out a second, first on the guard object alone and then
 * with real processes. The process test waits for the start line in the log of the first instance,
 * lets expectRefusal() try another start, kills the first and repeats this with a new one. Each
 * start gets its own directory, so a log found there can only come from that start.
 */
#include "app/single_instance.h"

#include "support/kelvane_process.h"

#include <QRegularExpression>
#include <QTest>

class SingleInstanceTest : public QObject {
    Q_OBJECT
private slots:
    void guardRefusesWhileHeld();
    void secondStartIsRefusedUntilTheFirstIsKilled();

private:
    static QString logOf(const QTemporaryDir& dir) {
        return readText(dir.filePath(QStringLiteral("log.txt")));
    }
    // A failed check returns from this helper only; the calling test is marked failed but goes on
    // with its next line.
    static void expectRefusal(KelvaneLauncher& launcher);
};

void SingleInstanceTest::guardRefusesWhileHeld() {
    // The process id keeps test runs going on side by side from holding each other's key.
    const QString key = QStringLiteral("kelvane-guard-unit-%1").arg(QCoreApplication::applicationPid());
    auto first = std::make_unique<SingleInstanceGuard>(key);
    QVERIFY(first->tryAcquire());
    SingleInstanceGuard second(key);
    QVERIFY(!second.tryAcquire());
    // Destroying the guard is what frees the key.
    first.reset();
    SingleInstanceGuard third(key);
    QVERIFY(third.tryAcquire());
}

void SingleInstanceTest::expectRefusal(KelvaneLauncher& launcher) {
    QTemporaryDir dir;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The refusal opens a warning box; answered automatically, it is echoed to stderr and the
    // process ends without a user.
    environment.insert(QStringLiteral("KELVANE_AUTO_ANSWER"), QStringLiteral("1"));
    auto second = launcher.start(dir.path(), {QStringLiteral("--demo")}, environment);
    QVERIFY(second->waitForFinished(START_TIMEOUT_MS));
    QCOMPARE(second->exitStatus(), QProcess::NormalExit);
    QCOMPARE(second->exitCode(), 0);
    QVERIFY(QString::fromUtf8(second->readAllStandardError())
                .contains(QStringLiteral("auto-answer: Warning: Software is running")));
    QVERIFY2(!QFileInfo::exists(dir.filePath(QStringLiteral("log.txt"))), "a refused start logs nothing");
}

void SingleInstanceTest::secondStartIsRefusedUntilTheFirstIsKilled() {
    KelvaneLauncher launcher(QStringLiteral("single"));
    QVERIFY2(launcher.isValid(), "kelvane not built next to the tests");

    QTemporaryDir firstDir;
    auto first = launcher.start(firstDir.path(), {});
    // A started process need not hold the guard yet, so the test waits for the log line before it
    // tries a second start.
    QTRY_VERIFY_WITH_TIMEOUT(logOf(firstDir).contains(QStringLiteral("start-------------")),
                             START_TIMEOUT_MS);
    const QString firstLine = logOf(firstDir).section(QLatin1Char('\n'), 0, 0);
    const QString startLine =
        QStringLiteral("^Info: \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\) "
                       "------------- \"%1\" \"1\\.0\\.0\\.10\" start-------------$")
            .arg(launcher.applicationName());
    QVERIFY2(QRegularExpression(startLine).match(firstLine).hasMatch(), qPrintable(firstLine));

    expectRefusal(launcher);
    QCOMPARE(first->state(), QProcess::Running);

    // On Unix this is SIGKILL, so the instance runs no cleanup of its own, and the next start must
    // succeed all the same.
    first->kill();
    QVERIFY(first->waitForFinished(START_TIMEOUT_MS));
    QCOMPARE(first->exitStatus(), QProcess::CrashExit);

    QTemporaryDir thirdDir;
    auto third = launcher.start(thirdDir.path(), {});
    QTRY_VERIFY_WITH_TIMEOUT(logOf(thirdDir).contains(QStringLiteral("start-------------")),
                             START_TIMEOUT_MS);
    expectRefusal(launcher);
    QCOMPARE(third->state(), QProcess::Running);

    third->kill();
    QVERIFY(third->waitForFinished(START_TIMEOUT_MS));
}

QTEST_GUILESS_MAIN(SingleInstanceTest)
#include "tst_single_instance.moc"
