/*
 * Checks how LogFile formats, appends and limits its lines, and that the outputMessage handler
 * puts Qt's messages into log.txt. Each test works in its own temporary folder, made by init(),
 * and reads the file back as raw bytes. A fixed clock is handed to LogFile so that whole lines can
 * be compared; only the handler test runs on real time and checks the shape of the stamp.
 */
#include "app/log_handler.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

namespace {

const QDateTime FIXED_TIME(QDate(2024, 6, 20), QTime(9, 57, 2, 123));

QDateTime fixedClock() {
    return FIXED_TIME;
}

// A missing file and an empty one both give an empty array, so a comparison with expected text
// simply fails.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class LogFileTest : public QObject {
    Q_OBJECT
private slots:
    void init();

    void formatsOneLinePerMessage_data();
    void formatsOneLinePerMessage();
    void deletesTheFileOnlyPastTheLimit_data();
    void deletesTheFileOnlyPastTheLimit();
    void appendsLineAfterLine();
    void linesFromSeveralThreadsNeverInterleave();
    void unwritableFileLosesTheLineQuietly();
    void handlerWritesLogTxtInTheWorkingDirectory();

private:
    // Valid only after init() has filled dir.
    QString logPath() const { return dir->filePath(QStringLiteral("log.txt")); }

    std::unique_ptr<QTemporaryDir> dir;
};

// Runs before each data row too, so no row sees the log of another. Assigning the new folder
// destroys the previous QTemporaryDir, which removes its files.
void LogFileTest::init() {
    dir = std::make_unique<QTemporaryDir>();
    QVERIFY(dir->isValid());
}

void LogFileTest::formatsOneLinePerMessage_data() {
    QTest::addColumn<int>("type");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("line");

    QTest::newRow("debug") << int(QtDebugMsg) << "timeout 0"
                           << "Debug: (2024-06-20 09:57:02.123) timeout 0";
    QTest::newRow("info") << int(QtInfoMsg) << "start"
                          << "Info: (2024-06-20 09:57:02.123) start";
    QTest::newRow("warning") << int(QtWarningMsg) << "w"
                             << "Warning: (2024-06-20 09:57:02.123) w";
    QTest::newRow("critical") << int(QtCriticalMsg) << "c"
                              << "Critical: (2024-06-20 09:57:02.123) c";
    // Writing a fatal line directly through LogFile does not end the process, unlike a call of
    // qFatal().
    QTest::newRow("fatal") << int(QtFatalMsg) << "f"
                           << "Fatal: (2024-06-20 09:57:02.123) f";
    // QtMsgType runs from 0 to 4, so 5 is the first value without a level word. The colon goes
    // with the word and the line starts with the blank.
    QTest::newRow("unknown type: empty level word") << 5 << "x"
                                                    << " (2024-06-20 09:57:02.123) x";
    // Guards against building the line with chained arg() calls, which would take a "%1" in the
    // message for a place to fill.
    QTest::newRow("placeholders stay literal") << int(QtDebugMsg) << "%1 %2 100%"
                                               << "Debug: (2024-06-20 09:57:02.123) %1 %2 100%";
    QTest::newRow("chinese text in UTF-8") << int(QtDebugMsg) << "串口未打开"
                                           << "Debug: (2024-06-20 09:57:02.123) 串口未打开";
}

void LogFileTest::formatsOneLinePerMessage() {
    QFETCH(int, type);
    QFETCH(QString, message);
    QFETCH(QString, line);

    LogFile log(logPath(), fixedClock);
    log.write(static_cast<QtMsgType>(type), message);

    // Compares the complete file, so a byte order mark, a carriage return or a second line would
    // fail as well.
    QCOMPARE(QString::fromUtf8(readAll(logPath())), line + QLatin1Char('\n'));
}

void LogFileTest::deletesTheFileOnlyPastTheLimit_data() {
    QTest::addColumn<qint64>("existingSize");
    QTest::addColumn<bool>("deleted");

    // The limit itself is still allowed; deletion starts at SIZE_LIMIT + 1.
    QTest::newRow("exactly the limit stays") << LogFile::SIZE_LIMIT << false;
    QTest::newRow("one byte past the limit is deleted") << LogFile::SIZE_LIMIT + 1 << true;
    QTest::newRow("small file stays") << qint64(10) << false;
}

void LogFileTest::deletesTheFileOnlyPastTheLimit() {
    QFETCH(qint64, existingSize);
    QFETCH(bool, deleted);

    {
        // The inner block closes this handle before LogFile touches the file. resize() gives the
        // wanted length without writing the content out.
        QFile existing(logPath());
        QVERIFY(existing.open(QIODevice::WriteOnly));
        QVERIFY(existing.resize(existingSize));
    }
    LogFile log(logPath(), fixedClock);
    log.write(QtDebugMsg, QStringLiteral("timeout 0"));

    const QByteArray line = "Debug: (2024-06-20 09:57:02.123) timeout 0\n";
    QFile file(logPath());
    if (deleted) {
        // The old file has to go before the write, since the new line must survive as the only
        // content.
        QCOMPARE(readAll(logPath()), line);
    } else {
        // For the 10-byte row the line adds 43 bytes, giving 53. Reading from the old end onwards
        // avoids comparing the filler.
        QCOMPARE(file.size(), existingSize + line.size());
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(file.seek(existingSize));
        QCOMPARE(file.readAll(), line);
    }
}

// Content from an earlier run must be kept: opening the log appends and does not truncate.
void LogFileTest::appendsLineAfterLine() {
    QFile existing(logPath());
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write("earlier run\n");
    existing.close();

    LogFile log(logPath(), fixedClock);
    log.write(QtInfoMsg, QStringLiteral("one"));
    log.write(QtWarningMsg, QStringLiteral("two"));

    QCOMPARE(readAll(logPath()), QByteArray("earlier run\n"
                                            "Info: (2024-06-20 09:57:02.123) one\n"
                                            "Warning: (2024-06-20 09:57:02.123) two\n"));
}

void LogFileTest::linesFromSeveralThreadsNeverInterleave() {
    constexpr int THREADS = 4;
    constexpr int LINES = 200;
    // Declared before the threads and so destroyed after them, as they use it by reference.
    LogFile log(logPath(), fixedClock);
    std::vector<std::unique_ptr<QThread>> threads;
    for (int t = 0; t < THREADS; ++t) {
        // QThread::create() hands ownership to the caller. The thread number is captured by copy
        // because the loop goes on changing t.
        threads.emplace_back(QThread::create([&log, t] {
            for (int i = 0; i < LINES; ++i)
                log.write(QtDebugMsg,
                          QStringLiteral("thread %1 line %2 %3").arg(t).arg(i).arg(QString(40, 'x')));
        }));
        threads.back()->start();
    }
    // All writers must be done before the file is read, or the line count would vary.
    for (auto& thread : threads)
        QVERIFY(thread->wait(60000));

    const QStringList lines =
        QString::fromUtf8(readAll(logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), THREADS * LINES);
    // Anchored at both ends, so a line with a piece of another inside it cannot match. The order
    // of lines between threads is left open.
    const QRegularExpression wellFormed(
        QStringLiteral("^Debug: \\(2024-06-20 09:57:02\\.123\\) thread \\d line \\d+ x{40}$"));
    for (const QString& line : lines)
        QVERIFY2(wellFormed.match(line).hasMatch(), qPrintable(line));
}

void LogFileTest::unwritableFileLosesTheLineQuietly() {
    // A plain file stands where a folder is needed, so opening the log fails whatever rights the
    // user running the test has.
    QFile blocker(dir->filePath(QStringLiteral("not-a-folder")));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    LogFile log(dir->filePath(QStringLiteral("not-a-folder/log.txt")), fixedClock);
    log.write(QtDebugMsg, QStringLiteral("lost"));
    // The first failure must leave the object usable for further calls.
    log.write(QtDebugMsg, QStringLiteral("lost again"));

    QCOMPARE(blocker.size(), qint64(0));
}

void LogFileTest::handlerWritesLogTxtInTheWorkingDirectory() {
    const QString previous = QDir::currentPath();
    // outputMessage takes no path, so the working directory decides where log.txt goes and must be
    // changed before the first message.
    QVERIFY(QDir::setCurrent(dir->path()));
    const QtMessageHandler earlier = qInstallMessageHandler(outputMessage);
    qDebug() << "timeout" << 0;
    qInfo() << "-------------" << QStringLiteral("kelvane") << "start-------------";
    // The earlier handler is put back before any check. A failing check returns from the function
    // at once and would otherwise leave outputMessage installed.
    qInstallMessageHandler(earlier);
    QDir::setCurrent(previous);

    const QStringList lines =
        QString::fromUtf8(readAll(logPath())).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    QVERIFY(QRegularExpression(
                QStringLiteral("^Debug: \\(\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}\\) timeout 0$"))
                .match(lines[0])
                .hasMatch());
    // qInfo() puts quotes around a QString but not around a plain literal, hence the quoted name.
    QVERIFY2(lines[1].endsWith(QStringLiteral(") ------------- \"kelvane\" start-------------")),
             qPrintable(lines[1]));
}

QTEST_GUILESS_MAIN(LogFileTest)
#include "tst_log_file.moc"
