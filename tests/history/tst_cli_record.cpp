// kelvane-cli read --csv / --xlsx against the simulated board. Each recorded row is compared with
// the JSON line the same cycle printed, which is decoded on a path of its own.

#include "history/history_columns.h"
#include "support/cli_process.h"
#include "support/scratch_mount.h"
#include "support/sim_process.h"
#include "workbook_contents.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <memory>

namespace hc = historycolumns;

namespace {

// Three decimals even for round values: 3300 mV gives "3.300V".
QString volts(double millivolts) {
    return QString::number(millivolts / 1000.0, 'f', 3) + "V";
}

QString onOff(bool on) {
    return on ? "开启" : "关闭";
}

// The history has one text per group of flags, so of several set flags the last in the JSON array
// counts. With none set, or with the key absent, the array is empty and so is the expected text.
QString lastSetFlag(const QJsonObject& flags, const char* key) {
    const QJsonArray set = flags[key].toObject()["set"].toArray();
    return set.isEmpty() ? QString() : set.last().toString();
}

// The texts the history records for a cycle, from the values its JSON line printed; the cells
// beyond the pack's series count are not in the JSON and left out.
QMap<int, QString> expectedCells(const QJsonObject& values) {
    // Keyed by the history's column numbers, which are one above the field's index in a CSV row;
    // the comparison subtracts that one.
    QMap<int, QString> cells;
    const double current = values["currentMa"].toDouble();
    cells[hc::PACK_VOLTAGE] = volts(values["packMv"].toDouble());
    cells[hc::CURRENT] = QString::number(current / 1000.0, 'f', 3) + "A";
    cells[hc::SOC] = QString("%1%").arg(values["soc"].toInt());
    // JSON numbers arrive as doubles. Passing one to arg() directly would print 1234567 as
    // 1.23457e+06, so it becomes a whole number first.
    cells[hc::REMAINING_CAPACITY] = QString("%1mAh").arg(qint64(values["remainingMah"].toDouble()));
    cells[hc::FULL_CAPACITY] = QString("%1mAh").arg(qint64(values["designCapacityMah"].toDouble()));
    cells[hc::CYCLE_COUNT] = QString::number(values["cycleCount"].toInt());
    // Only a current above zero reads as charging; at exactly 0 mA the expected text is 放电, the
    // same as for a discharge.
    cells[hc::STATE] = current > 0 ? "充电" : "放电";
    const QJsonObject flags = values["flags"].toObject();
    cells[hc::DISCHARGE_STATE] = lastSetFlag(flags, "dischargeProtection");
    cells[hc::CHARGE_STATE] = lastSetFlag(flags, "chargeProtection");
    cells[hc::DISCHARGE_WARNING] = lastSetFlag(flags, "dischargeWarning");
    cells[hc::CHARGE_WARNING] = lastSetFlag(flags, "chargeWarning");
    cells[hc::HEATING] = onOff(values["heatingOn"].toBool());
    cells[hc::BALANCING] = onOff(values["balancingOn"].toBool());
    const QJsonArray temperatures = values["temperaturesC"].toArray();
    // Four of the JSON's temperatures have a column. The list maps column to sensor index, so the
    // third temperature column is compared with entry 4, not entry 2.
    const int recordedSensors[hc::TEMPERATURE_COLUMNS] = {0, 1, 4, 5};
    for (int i = 0; i < hc::TEMPERATURE_COLUMNS; ++i)
        cells[hc::FIRST_TEMPERATURE + i] = QString("%1℃").arg(temperatures[recordedSensors[i]].toInt());
    const QJsonArray cellArray = values["cells"].toArray();
    for (int i = 0; i < cellArray.size(); ++i)
        cells[hc::FIRST_CELL + i] = volts(cellArray[i].toObject()["mV"].toInt());
    return cells;
}

// A file that cannot be opened gives no rows instead of a failure, so this can be polled before
// the command has created it. Skipping empty parts drops the piece after the final line break; a
// line still being written counts as a row.
QVector<QStringList> csvRows(const QString& path) {
    QFile file(path);
    QVector<QStringList> rows;
    if (!file.open(QIODevice::ReadOnly))
        return rows;
    // The board's texts hold no commas, quotes or line breaks, so no field is quoted.
    for (const QString& line : QString::fromUtf8(file.readAll()).split("\r\n", Qt::SkipEmptyParts))
        rows << line.split(',');
    return rows;
}

// The row of a cycle that got no reply: its number, then empty fields up to the full column count.
// The time is empty too, so callers clear it in the real row before comparing.
QStringList emptyRow(int number) {
    QStringList row{QString::number(number)};
    while (row.size() < hc::SHOWN_COLUMNS)
        row << QString();
    return row;
}

} // namespace

// The tests run the real kelvane-cli as a process of its own and judge it by exit status, output
// and the files it leaves. CSV rows are checked against the printed JSON and the workbook against
// the CSV, so an error in the CSV check weakens both.
class CliRecord : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cyclesAreRecordedAsTheHistoryRecordsThem();
    void cycleWithoutRepliesKeepsItsRow();
    void unwritableFilesStopTheCommandAtOnce_data();
    void unwritableFilesStopTheCommandAtOnce();
    void fullDiskKeepsWholeRowsAndSaysSoAtOnce();
    void fullDiskKeepsTheEarlierFile_data();
    void fullDiskKeepsTheEarlierFile();
    void onlyReadRecords();

private:
    std::unique_ptr<QTemporaryDir> folder;
};

// When this fails, Qt Test runs none of the tests, so a missing simulator or Python is reported
// once and not as a failure in each of them.
void CliRecord::initTestCase() {
    QVERIFY(SimProcess::isAvailable());
    QVERIFY2(QFileInfo(KELVANE_TEST_PYTHON).isExecutable(), "python3 with openpyxl: scripts/install-deps.sh");
}

void CliRecord::init() {
    // Replacing the pointer deletes the previous test's folder. Any mount that test made inside it
    // was a local and is gone by then.
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
}

void CliRecord::cyclesAreRecordedAsTheHistoryRecordsThem() {
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QString csvPath = folder->filePath("cycles.csv");
    const QString workbookPath = folder->filePath("cycles.xlsx");
    QProcess cli;
    // With --every the command goes on until it is interrupted, so it runs as a QProcess the test
    // can watch and signal, not through runCli.
    cli.start(cliPath(),
              {"--port", sim.portPath(), "read", "--every", "0.2", "--csv", csvPath, "--xlsx", workbookPath});
    QVERIFY(cli.waitForStarted());

    // Rows reach the CSV file while the command runs; the workbook waits for its end.
    QTRY_VERIFY_WITH_TIMEOUT(csvRows(csvPath).size() >= 4, 30000);
    // At least four lines are in the CSV by now, the header and three cycles, so the workbook is
    // found absent while recording is well under way.
    QVERIFY(!QFileInfo::exists(workbookPath));
    // SIGINT is what Ctrl+C sends; QProcess::terminate() would send SIGTERM. An interrupted
    // recording must still end with status 0.
    QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitCode(), 0);
    QCOMPARE(cli.readAllStandardError(), QByteArray());

    const QStringList lines = QString::fromUtf8(cli.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    const QVector<QStringList> csv = csvRows(csvPath);
    QCOMPARE(csv.first(), hc::headerLabels());
    // Without the header, row i and JSON line i belong to the same cycle.
    const QVector<QStringList> rows = csv.mid(1);
    // A cycle cut short by the interrupt prints no line but keeps its row.
    QVERIFY2(rows.size() == lines.size() || rows.size() == lines.size() + 1,
             qPrintable(QString("%1 rows, %2 lines").arg(rows.size()).arg(lines.size())));
    static const QRegularExpression time("^\\d\\d:\\d\\d:\\d\\d$");
    // Number, time and field count are checked for all rows, also for one whose cycle was cut
    // short and printed no line.
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].size(), hc::SHOWN_COLUMNS);
        QCOMPARE(rows[i][hc::NUMBER - 1], QString::number(i + 1));
        QVERIFY2(time.match(rows[i][hc::TIME - 1]).hasMatch(), qPrintable(rows[i][hc::TIME - 1]));
    }
    // This loop runs over the lines, since a row from an interrupted cycle has no JSON to be
    // compared with.
    for (int i = 0; i < lines.size(); ++i) {
        const QMap<int, QString> expected =
            expectedCells(QJsonDocument::fromJson(lines[i].toUtf8()).object());
        for (auto cell = expected.cbegin(); cell != expected.cend(); ++cell)
            QCOMPARE(rows[i][cell.key() - 1], cell.value());
    }

    // The CSV has just been checked against the JSON, so it serves as the reference for the
    // workbook, header included. Empty fields at the end of a row are trimmed from the CSV side,
    // as the workbook's rows are read back without them.
    const WorkbookContents book = WorkbookContents::read(workbookPath);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), csv.size());
    for (int i = 0; i < csv.size(); ++i)
        QCOMPARE(book.rows[i], WorkbookContents::withoutTrailingEmpties(csv[i]));
}

void CliRecord::cycleWithoutRepliesKeepsItsRow() {
    SimProcess sim({"--fault", "silent"});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QString csvPath = folder->filePath("cycles.csv");
    const QString workbookPath = folder->filePath("cycles.xlsx");

    const CliRun run = runCli({"--port", sim.portPath(), "read", "--csv", csvPath, "--xlsx", workbookPath});

    // A single cycle without a reply fails the command, yet both files must still hold the header
    // and that cycle's row.
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QString("kelvane-cli: no reply from the board\n"));
    const QVector<QStringList> csv = csvRows(csvPath);
    QCOMPARE(csv.size(), 2);
    QStringList row = csv[1];
    // The time differs from run to run, so it is only required to be there and then cleared, which
    // lets the whole row be compared with a fixed one.
    QVERIFY(!row[hc::TIME - 1].isEmpty());
    row[hc::TIME - 1].clear();
    QCOMPARE(row, emptyRow(1));
    const WorkbookContents book = WorkbookContents::read(workbookPath);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 2);
    QCOMPARE(book.rows[1], WorkbookContents::withoutTrailingEmpties(csv[1]));
}

void CliRecord::unwritableFilesStopTheCommandAtOnce_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("place");
    // Two options times three places make six rows. The test picks its set-up by comparing the
    // place text, so a place renamed here must be renamed there too.
    for (const char* option : {"--csv", "--xlsx"}) {
        for (const char* place : {"read-only folder", "missing folder", "directory"})
            QTest::addRow("%s, %s", option, place) << option << place;
    }
}

// Nothing is read when a file cannot be written: the reason from the system comes at once.
void CliRecord::unwritableFilesStopTheCommandAtOnce() {
    QFETCH(QString, option);
    QFETCH(QString, place);
    const QString readOnly = folder->filePath("read-only");
    QVERIFY(QDir().mkpath(readOnly));
    QVERIFY(QDir().mkpath(folder->filePath("directory")));
    // Declared outside the branches so that a read-only mount lasts until the command has run and
    // the folder has been checked.
    std::unique_ptr<ScratchMount> mount;
    // The defaults serve the "missing folder" row: nothing creates the parent folder, so opening a
    // file in it gives ENOENT.
    QString path = folder->filePath("missing/cycles");
    int reason = ENOENT;
    if (place == "directory") {
        path = folder->filePath("directory");
        reason = EISDIR;
    } else if (place == "read-only folder") {
        path = readOnly + "/cycles";
        // Root writes into any folder its permissions forbid, not into a read-only file system.
        if (ScratchMount::isPossible()) {
            mount = std::make_unique<ScratchMount>(readOnly, "ro");
            QVERIFY(mount->isMounted());
            reason = EROFS;
        } else {
            // Where mounting is not possible, the owner's write permission is taken away instead,
            // and the system's reason is then EACCES, not EROFS.
            QVERIFY(QFile::setPermissions(readOnly, QFile::ReadOwner | QFile::ExeOwner));
            reason = EACCES;
        }
    }
    // With --verbose the simulator logs what it receives. The absence of "#1 rx" below shows that
    // the command gave up before a first request reached the board.
    SimProcess sim({"--verbose"});
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    const CliRun run = runCli({"--port", sim.portPath(), "read", "--every", "0.2", option, path});

    QCOMPARE(run.exitCode, 1);
    // The reason is built with strerror from the expected error number, so the test follows the
    // system's own wording.
    QCOMPARE(
        run.err,
        QString("kelvane-cli: cannot write %1: %2\n").arg(path, QString::fromLocal8Bit(strerror(reason))));
    QCOMPARE(run.outLines().size(), 0);
    QVERIFY(!sim.errorOutput().contains("#1 rx"));
    // No file may be left behind, hidden ones included, so a temporary file would be noticed. The
    // folders made above are not listed, as the filter takes files alone.
    QCOMPARE(QDir(folder->path()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A small tmpfs stands in for the full disk: the message comes as the row fails, the file keeps
// its whole rows, reading goes on and the command ends with status 1.
void CliRecord::fullDiskKeepsWholeRowsAndSaysSoAtOnce() {
    if (!ScratchMount::isPossible())
        QSKIP("a full disk is a small tmpfs, which only root may mount");
    const QString disk = folder->filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    // 8k is two pages of 4096 bytes. The mount is declared before the processes and files that use
    // it, so it is destroyed after them, when nothing holds it open any more.
    const ScratchMount mount(disk, "size=8k");
    QVERIFY(mount.isMounted());
    // One of the two pages is taken, the other holds the header and a few rows.
    QFile filler(disk + "/filler");
    QVERIFY(filler.open(QIODevice::WriteOnly));
    QCOMPARE(filler.write(QByteArray(4096, 'x')), qint64(4096));
    filler.close();
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const QString csvPath = disk + "/cycles.csv";
    QProcess cli;
    cli.start(cliPath(), {"--port", sim.portPath(), "read", "--every", "0.2", "--csv", csvPath});
    QVERIFY(cli.waitForStarted());

    const QByteArray message = QString("kelvane-cli: cannot write %1: %2; it ends with the last whole row, "
                                       "reading goes on\n")
                                   .arg(csvPath, QString::fromLocal8Bit(strerror(ENOSPC)))
                                   .toUtf8();
    QByteArray err;
    // Each read empties the process's buffer, and the macro evaluates its expression repeatedly,
    // once more after it has become true. Collecting into err keeps a message that arrives in
    // pieces and lets that last evaluation still find it.
    QTRY_VERIFY_WITH_TIMEOUT((err += cli.readAllStandardError()).contains(message), 60000);
    // This read also empties the output buffer, so linesAfter counts just the lines printed after
    // the message was seen. At least one cycle must have been printed before it.
    const int linesAtMessage = int(cli.readAllStandardOutput().count('\n'));
    QVERIFY(linesAtMessage > 0);
    int linesAfter = 0;
    // Two more lines are asked for because the first could still belong to the cycle whose row
    // failed.
    QTRY_VERIFY_WITH_TIMEOUT((linesAfter += int(cli.readAllStandardOutput().count('\n'))) >= 2, 30000);
    QCOMPARE(::kill(static_cast<pid_t>(cli.processId()), SIGINT), 0);
    QVERIFY(cli.waitForFinished(30000));
    // The same interrupt ends a recording without write errors with status 0; here the lost rows
    // must show in the status.
    QCOMPARE(cli.exitCode(), 1);
    // The whole of stderr is the one message, so it is not repeated for the cycles read after it.
    QCOMPARE(err + cli.readAllStandardError(), message);

    QFile csv(csvPath);
    QVERIFY(csv.open(QIODevice::ReadOnly));
    // Checked on the raw bytes, since csvRows drops the line breaks and would not show that the
    // last one is missing.
    QVERIFY(csv.readAll().endsWith("\r\n"));
    const QVector<QStringList> rows = csvRows(csvPath).mid(1);
    QVERIFY(!rows.isEmpty());
    // Full field counts and numbers running from 1 without a gap show that the rows kept are whole
    // and none between them is lost.
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].size(), hc::SHOWN_COLUMNS);
        QCOMPARE(rows[i][hc::NUMBER - 1], QString::number(i + 1));
    }
}

void CliRecord::fullDiskKeepsTheEarlierFile_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason");
    // The two formats report a full disk differently: the CSV passes on the system's text for
    // ENOSPC, the workbook a fixed sentence.
    QTest::newRow("--csv") << "--csv"
                           << "cycles.csv" << QString::fromLocal8Bit(strerror(ENOSPC));
    QTest::newRow("--xlsx") << "--xlsx"
                            << "cycles.xlsx"
                            << "the workbook could not be saved";
}

// A record onto a full disk: the command fails with the reason and the file of that name from an
// earlier run is still there as it was.
void CliRecord::fullDiskKeepsTheEarlierFile() {
    QFETCH(QString, option);
    QFETCH(QString, name);
    QFETCH(QString, reason);
    if (!ScratchMount::isPossible())
        QSKIP("a full disk is a small tmpfs, which only root may mount");
    const QString disk = folder->filePath("disk");
    QVERIFY(QDir().mkpath(disk));
    const ScratchMount mount(disk, "size=64k");
    QVERIFY(mount.isMounted());
    const QString path = disk + "/" + name;
    const QByteArray earlier("an earlier run's record\r\n");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(earlier), qint64(earlier.size()));
    file.close();
    // The disk is filled after the earlier file is written, which would otherwise find no room
    // itself.
    QVERIFY(mount.fillUp());
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));

    const CliRun run = runCli({"--port", sim.portPath(), "read", option, path});

    QCOMPARE(run.exitCode, 1);
    // The workbook library says on stderr what failed before the command does.
    const QString message = QString("kelvane-cli: cannot write %1: %2\n").arg(path, reason);
    QVERIFY2(run.err.endsWith(message), qPrintable(run.err));
    // Opened again by its path, so this reads whatever file now bears the name, even if the
    // command had put a new one in its place.
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // Besides the earlier file there is just the filler, so no partly written file remains, hidden
    // or not. The expected names stand in alphabetical order, as entryList sorts them by default.
    QCOMPARE(QDir(disk).entryList(QDir::Files | QDir::Hidden), QStringList({name, "filler"}));
}

void CliRecord::onlyReadRecords() {
    // The options are refused for what they are, so no board is needed and /dev/null can stand as
    // the port. Status 2 marks a wrong command line, against 1 for a run that failed.
    const CliRun run = runCli({"--port", "/dev/null", "version", "--xlsx", folder->filePath("v.xlsx")});
    QCOMPARE(run.exitCode, 2);
    QCOMPARE(run.err, QString("kelvane-cli: --csv and --xlsx do not go with version\n"));
}

// The guiless main creates no GUI application, so these tests need no display.
QTEST_GUILESS_MAIN(CliRecord)
#include "tst_cli_record.moc"
