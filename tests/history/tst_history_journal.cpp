// The journal of the history on disk: its rows as the read cycles of the real window complete,
// what a SIGKILL of the real program leaves, an unwritable folder, and the removal of old journals.

#include "app/uidemo01.h"
#include "history/csv_line.h"
#include "history/history_columns.h"
#include "history/history_journal.h"
#include "history/record_model.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "session/board_session.h"
#include "support/board_window.h"
#include "support/kelvane_process.h"
#include "support/log_capture.h"
#include "support/scratch_mount.h"
#include "support/sim_process.h"
#include "widgets/toast.h"

#include <QSettings>
#include <QStandardPaths>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>
#include <sys/resource.h>

namespace hc = historycolumns;

namespace {

// Three set-ups exercise the journal: a real window reading a simulated board, a HistoryJournal
// object fed by hand, and the whole program as a child process that is killed. The window tests
// build the bytes they expect from the record model and compare them with the entire file, so a
// changed earlier row shows as well as a wrong new one. init() empties the folder and the settings
// first, and a test prepares its setting or obstacle before it opens the window. Tests that change
// permissions or process limits put them back before their first check, because a failed check
// leaves the function at once.
constexpr int KILL_AFTER_ROWS = 3;
// The UTF-8 byte order mark. It stands once, ahead of the header row, so it is joined in front of
// the first csvLine() and to no later one.
const QByteArray BYTE_ORDER_MARK("\xEF\xBB\xBF");

// The header row in the file has two empty fields after the labels, so the expected row needs them
// too.
QStringList headerRow() {
    QStringList headers = hc::headerLabels();
    headers << QString() << QString();
    return headers;
}

// A file that cannot be opened reads as empty, so a caller cannot tell a missing journal from an
// empty one.
QByteArray readAll(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Sorted by name; a folder that does not exist gives an empty list, not an error.
QStringList journalsIn(const QString& folder) {
    return QDir(folder).entryList({"history_*.csv"}, QDir::Files, QDir::Name);
}

// The data lines of a journal, each ended by CR LF; a line cut short is left out.
QList<QByteArray> dataLines(const QByteArray& journal) {
    // For "h\r\na\r\nb" the split gives "h\r", "a\r" and "b"; the unfinished "b" and the header
    // go, and "a\r" is left. The CR stays on, so a caller that wants the fields chops it off. An
    // empty journal splits into one empty piece, so there is always a last one to remove.
    QList<QByteArray> lines = journal.split('\n');
    lines.removeLast(); // after the last line feed: empty, or a line cut short
    if (!lines.isEmpty())
        lines.removeFirst(); // the header row
    return lines;
}

// Counts the toasts that the window shows.
class ToastCounter : public QObject {
public:
    int shown = 0;

protected:
    // Counts on ChildPolished, not ChildAdded: when a child is added its constructor may still be
    // running, and the cast to Toast would fail. Returning false lets the window handle the event
    // as usual.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::ChildPolished &&
            qobject_cast<Toast*>(static_cast<QChildEvent*>(event)->child()))
            ++shown;
        return false;
    }
};

} // namespace

class HistoryJournalTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void rowsAppearAsCyclesComplete();
    void settingOffWritesNothing();
    void unwritableFolderGivesOneToastAndReadingGoesOn_data();
    void unwritableFolderGivesOneToastAndReadingGoesOn();
    void fullDiskEndsTheJournalWithAWholeRow();
    void oldJournalsAreRemoved_data();
    void oldJournalsAreRemoved();
    void killedProgramLeavesEveryCompletedRow();

private:
    void openWindowOnSimulator();

    // Declared before the window, so that it is also destroyed after it, the order that cleanup()
    // keeps.
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<UIDemo01> window;
    // Where this process keeps its journals, set by init(). The path may not exist: the tests rely
    // on the journal to create it.
    QString folder;
};

void HistoryJournalTest::init() {
    folder = HistoryJournal::defaultFolder();
    QDir(folder).removeRecursively();
    // removeRecursively() does not delete a plain file, and one test puts a file in the folder's
    // place; left there, it would block the journal of the next test.
    QFile::remove(folder);
    // Drops a "HistoryJournal" value of false that an earlier test stored.
    QSettings(settingsstore::organisation(), settingsstore::applicationName()).clear();
}

void HistoryJournalTest::cleanup() {
    // The window goes first, while the board at the other end of its port still runs.
    window.reset();
    sim.reset();
}

void HistoryJournalTest::openWindowOnSimulator() {
    QVERIFY(startSim(sim));
    window = windowOnOpenPort(sim->portPath());
    QVERIFY(window->session->link().IsOpen());
}

void HistoryJournalTest::rowsAppearAsCyclesComplete() {
    openWindowOnSimulator();
    // Opening the port alone creates no file; the first one comes with a completed cycle.
    QVERIFY(journalsIn(folder).isEmpty());
    QByteArray expected = BYTE_ORDER_MARK + csvLine(headerRow());
    for (int cycle = 0; cycle < 3; ++cycle) {
        QVERIFY(singleRead(*window));
        expected += csvLine(window->records->rowTexts(cycle));
        // All cycles of one process share a single file, named after the start of the program and
        // not after the time of the read.
        QCOMPARE(journalsIn(folder),
                 QStringList{HistoryJournal::fileNameFor(HistoryJournal::programStart())});
        QCOMPARE(readAll(QDir(folder).filePath(journalsIn(folder).first())), expected);
    }
    // Guards against a comparison of blank rows: the third record must hold a cell voltage.
    QVERIFY(!window->records->recordText(2, hc::FIRST_CELL).isEmpty());
}

void HistoryJournalTest::settingOffWritesNothing() {
    QSettings(settingsstore::organisation(), settingsstore::applicationName())
        .setValue("HistoryJournal", false);
    openWindowOnSimulator();
    QVERIFY(singleRead(*window));
    // The read did reach the table, so the missing folder below is due to the setting and not to a
    // failed cycle.
    QCOMPARE(window->records->recordCount(), 1);
    QVERIFY(!QFileInfo::exists(folder));
}

void HistoryJournalTest::unwritableFolderGivesOneToastAndReadingGoesOn_data() {
    QTest::addColumn<QString>("place");
    QTest::newRow("a file in the folder's place") << "file";
    QTest::newRow("a read-only data folder") << "read-only";
}

// The line in the log names the journal and the system's reason.
void HistoryJournalTest::unwritableFolderGivesOneToastAndReadingGoesOn() {
    QFETCH(QString, place);
    const QString dataFolder = QFileInfo(folder).path();
    // Only the parent is made. The history folder itself has to be missing for the journal to run
    // into the obstacle.
    QVERIFY(QDir().mkpath(dataFolder));
    std::unique_ptr<ScratchMount> mount;
    // The reason expected when a plain file stands where the path needs a folder; the other two
    // branches replace it.
    int reason = ENOTDIR;
    if (place == "file") {
        QFile blocker(folder);
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
    } else if (ScratchMount::isPossible()) {
        // Root writes into any folder its permissions forbid, not into a read-only file system.
        mount = std::make_unique<ScratchMount>(dataFolder, "ro");
        QVERIFY(mount->isMounted());
        reason = EROFS;
    } else {
        QVERIFY(QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::ExeOwner));
        reason = EACCES;
    }
    // Starts before the window opens, so that a line logged during start-up is counted too.
    LogCapture log;
    openWindowOnSimulator();
    ToastCounter toasts;
    window->installEventFilter(&toasts);

    for (int cycle = 0; cycle < 3; ++cycle)
        QVERIFY(singleRead(*window));
    // Gives the write permission back ahead of the checks, so that a failing one cannot leave a
    // folder that the next init() is unable to empty.
    QFile::setPermissions(dataFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // Three cycles met the same obstacle, yet the user is told once.
    QCOMPARE(toasts.shown, 1);
    QCOMPARE(
        log.lines.filter(QRegularExpression("^history journal")),
        QStringList{QString("history journal %1 cannot be written: %2")
                        .arg(window->journal->filePath(), QString::fromLocal8Bit(std::strerror(reason)))});
    QCOMPARE(window->records->recordCount(), 3);
    QVERIFY(!window->records->recordText(2, hc::FIRST_CELL).isEmpty());
    QVERIFY(window->journal->hasFailed());
}

// The file size limit of the process stands in for a full disk: a write beyond it fails.
void HistoryJournalTest::fullDiskEndsTheJournalWithAWholeRow() {
    QTemporaryDir dir;
    HistoryJournal journal(dir.path(), QDateTime::currentDateTime());
    QSignalSpy failed(&journal, &HistoryJournal::failed);
    // Rows numbered 1 to 9 all have the same length in bytes, which the size limit below counts
    // on.
    const auto row = [](int number) {
        QStringList texts{QString::number(number), "10:00:00", "52.800V"};
        while (texts.size() < hc::TEXTS_PER_ROW)
            texts << "3.300V";
        return texts;
    };
    // Written before the limit applies, so that the byte order mark, the header and row 1 are
    // already in the file when its size is taken.
    journal.append(row(1));
    const qint64 rowBytes = csvLine(row(2)).size();
    const QByteArray expected = readAll(journal.filePath()) + csvLine(row(2)) + csvLine(row(3));

    // By default this signal ends the process; ignored, it lets the write return an error instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // Room for rows 2 and 3 and half of row 4. The system may accept that half before it reports
    // the error, so the file equals the expected bytes only if no part of row 4 remains. The hard
    // limit is kept, since an unprivileged process could not raise it again.
    const rlimit limit{rlim_t(expected.size() + rowBytes / 2), previous.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    // Rows 5 and 6 come after the failure: they must neither be written nor signal it again.
    for (int number = 2; number <= 6; ++number)
        journal.append(row(number));
    // Restored before the checks, as the limit holds for every file this process writes.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QCOMPARE(failed.count(), 1);
    QVERIFY(journal.hasFailed());
    QCOMPARE(readAll(journal.filePath()), expected);
}

void HistoryJournalTest::oldJournalsAreRemoved_data() {
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QList<int>>("ageDays");
    QTest::addColumn<QList<int>>("sizes");
    QTest::addColumn<qint64>("maxTotal");
    QTest::addColumn<QStringList>("kept");
    const QStringList three{"history_a.csv", "history_b.csv", "history_c.csv"};
    QTest::newRow("all young and small")
        << three << QList<int>{1, 2, 3} << QList<int>{10, 10, 10} << qint64(1000) << three;
    // The 30 days are prune()'s own limit; the test does not pass them in. 29 days stays, 31 goes.
    QTest::newRow("older than 30 days") << three << QList<int>{31, 29, 45} << QList<int>{10, 10, 10}
                                        << qint64(1000) << QStringList{"history_b.csv"};
    // Counted from the newest: b makes 400, c 800, and a would make 1200, over the 1000.
    QTest::newRow("over the total: oldest go")
        << three << QList<int>{3, 1, 2} << QList<int>{400, 400, 400} << qint64(1000)
        << QStringList{"history_b.csv", "history_c.csv"};
    // a takes 300 and b would make 1100, so b goes. The 10 bytes of c would still fit, but c is
    // older than b and goes with it.
    QTest::newRow("a small old one goes with the rest")
        << three << QList<int>{1, 2, 3} << QList<int>{300, 800, 10} << qint64(1000)
        << QStringList{"history_a.csv"};
    QTest::newRow("other files stay")
        << QStringList{"history_a.csv", "notes.csv", "history_b.txt"} << QList<int>{40, 40, 40}
        << QList<int>{10, 5000, 5000} << qint64(1000) << QStringList{"history_b.txt", "notes.csv"};
}

void HistoryJournalTest::oldJournalsAreRemoved() {
    QFETCH(QStringList, names);
    QFETCH(QList<int>, ageDays);
    QFETCH(QList<int>, sizes);
    QFETCH(qint64, maxTotal);
    QFETCH(QStringList, kept);
    QTemporaryDir dir;
    const QDateTime now = QDateTime::currentDateTime();
    for (int i = 0; i < names.size(); ++i) {
        QFile file(dir.filePath(names[i]));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(sizes[i], 'x'));
        // Bytes still in the buffer would be written on closing and set the modification time back
        // to the present.
        QVERIFY(file.flush());
        QVERIFY(file.setFileTime(now.addDays(-ageDays[i]), QFileDevice::FileModificationTime));
    }
    HistoryJournal::prune(dir.path(), now, maxTotal);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files, QDir::Name), kept);
}

void HistoryJournalTest::killedProgramLeavesEveryCompletedRow() {
    KelvaneLauncher launcher(QStringLiteral("journal"));
    QVERIFY(launcher.isValid());
    QTemporaryDir dir;
    // The demo reads every two seconds, the shortest interval, in the picture tour's cyclic read.
    QSettings demoScope(dir.filePath("config/kelvane-demo/Com.conf"), QSettings::IniFormat);
    demoScope.setValue("Interval", 2);
    // The child reads this file itself, so the value must be on disk before it starts.
    demoScope.sync();
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("XDG_CONFIG_HOME", dir.filePath("config"));
    environment.insert("XDG_DATA_HOME", dir.filePath("data"));
    const QString journals = dir.filePath("data/" + launcher.applicationName() + "/history");
    auto tool = launcher.start(dir.path(), {"--demo", "--screenshots", dir.filePath("shots")}, environment);

    // Reads the file afresh on each call and gives nothing until it exists, so the wait below can
    // begin at once.
    const auto journal = [&] {
        const QStringList names = journalsIn(journals);
        return names.isEmpty() ? QByteArray() : readAll(QDir(journals).filePath(names.first()));
    };
    QTRY_VERIFY_WITH_TIMEOUT(dataLines(journal()).size() >= KILL_AFTER_ROWS, 2 * START_TIMEOUT_MS);
    // Still running here means that the kill ended it, not an orderly exit that could have written
    // the remaining rows.
    QCOMPARE(tool->state(), QProcess::Running);
    tool->kill();
    QVERIFY(tool->waitForFinished());

    // Read again after the end, since rows may have been added between the last poll and the kill.
    const QByteArray contents = journal();
    QVERIFY(contents.startsWith(BYTE_ORDER_MARK + csvLine(headerRow())));
    QVERIFY(contents.endsWith("\r\n"));
    const QList<QByteArray> rows = dataLines(contents);
    for (int row = 0; row < rows.size(); ++row) {
        // Takes off the CR that dataLines() leaves on each line.
        const QList<QByteArray> fields = rows[row].chopped(1).split(',');
        QCOMPARE(fields.size(), hc::TEXTS_PER_ROW);
        // Fields count from 0, one less than the hc constants, and the row numbers in the file
        // start at 1.
        QCOMPARE(fields[hc::NUMBER - 1], QByteArray::number(row + 1));
        QVERIFY(!fields[hc::PACK_VOLTAGE - 1].isEmpty());
        QVERIFY(!fields[hc::FIRST_CELL - 1].isEmpty());
    }
    // Every cycle that got as far as its cell voltages, but for one in progress, is in the file.
    const int cyclesSeen = readText(dir.filePath("log.txt")).count("battery count:");
    QVERIFY2(rows.size() >= cyclesSeen - 1,
             qPrintable(QString("%1 rows, %2 cycles").arg(rows.size()).arg(cyclesSeen)));
}

QTEST_MAIN(HistoryJournalTest)
#include "tst_history_journal.moc"
