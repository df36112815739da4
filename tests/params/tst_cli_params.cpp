// kelvane-cli params, read-eeprom and write-eeprom against the simulated board, which keeps its
// EEPROM in a file so that what reached it is read from the board's side.

#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "settings/settings_scope.h"
#include "support/cli_process.h"
#include "support/image_bytes.h"
#include "support/scratch_mount.h"
#include "support/sim_process.h"

#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <memory>

using bulkwrite::Image;
using imagebytes::imageOfFile;

namespace {

// Where the command-line tool keeps its backups: the window program's folder.
QString backupFolder() {
    // Worked out in this process, so it names the tool's folder only while both see the same data
    // location. cleanup() deletes the folder with everything in it, so the tests need a data
    // location of their own.
    return QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
           QStringLiteral("/kelvane/backups");
}

} // namespace

// Apart from the one that reads a file without a port, the tests start a simulated board from the
// template, run the tool as a separate process and check its exit status, its printed lines or the
// bytes in boardFile(). Status 1 stands for a command that was refused or failed, 2 for a wrong
// command line.
class TestCliParams : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void paramsPrintsTheBoardsParameters();
    void paramsReadsAFileWithoutAPort();
    void writeEepromWritesAndVerifies();
    void dryRunWritesNothing();
    void dryRunEscapesTextFields();
    void missingFileOrDirectoryIsNamed_data();
    void missingFileOrDirectoryIsNamed();
    void malformedFileIsRefused_data();
    void malformedFileIsRefused();
    void fileSavedByAnEditorIsWritten_data();
    void fileSavedByAnEditorIsWritten();
    void writeEepromWithoutRoomForTheBackupWritesNothing();
    void readEepromOntoAFullDiskKeepsTheEarlierFile();
    void boardThatKeepsNoBlockFails();
    void writeAfterAReadThatGaveUpBacksUpTheBoard();
    void readOnlyWritesNothing_data();
    void readOnlyWritesNothing();

private:
    bool startBoard(const QStringList& faults = {});
    QString boardFile() const { return work.filePath(QStringLiteral("board.eeprom")); }
    // The template with the cell overvoltage threshold at 3600 mV and byte 124 marked.
    QString changedFile();
    QString writeFile(const QString& name, const QByteArray& content);

    // One directory for the whole run: files written by one test are still there for the next, so
    // the helpers write theirs anew. Declared before `sim` so that the board is destroyed first
    // and the directory after it.
    QTemporaryDir work;
    std::unique_ptr<SimProcess> sim;
};

// A skip here skips the whole class, so a build without the simulator reports no failures.
void TestCliParams::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    QVERIFY(QFileInfo(cliPath()).isExecutable());
}

// Runs after each test and each data row, also after a failed check. Removing the backups lets a
// later test take the mere existence of the folder as a sign that a backup was made.
void TestCliParams::cleanup() {
    sim.reset();
    QDir(backupFolder()).removeRecursively();
}

// The template is the input and boardFile() the output, so changes made in an earlier test are not
// carried over. The process is kept in `sim` until cleanup() ends it. Each fault gets a --fault
// option of its own.
bool TestCliParams::startBoard(const QStringList& faults) {
    QStringList arguments{"--eeprom", templatePath(), "--eeprom-out", boardFile()};
    for (const QString& fault : faults)
        arguments << "--fault" << fault;
    return startSim(sim, arguments);
}

// Rewrites the same file with the same bytes on each call, so calls may be repeated within a test.
// A failed save only prints a warning; the path is returned all the same.
QString TestCliParams::changedFile() {
    Image image = imageOfFile(templatePath());
    image[128] = 0x10; // 3600 = 0x0E10
    image[129] = 0x0E;
    // No field covers byte 124, so the tool has to list it by offset, as `124: 00 → 5a`.
    image[124] = 0x5A;
    const QString path = work.filePath(QStringLiteral("changed.eeprom"));
    if (!EepromFile::save(path, image.data()))
        qWarning() << "cannot write" << path;
    return path;
}

// Writes the bytes as given, without the formatting of EepromFile, so that malformed and edited
// files can be made. The file is closed on return, before the tool opens it.
QString TestCliParams::writeFile(const QString& name, const QByteArray& content) {
    const QString path = work.filePath(name);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size())
        qWarning() << "cannot write" << path;
    return path;
}

void TestCliParams::paramsPrintsTheBoardsParameters() {
    QVERIFY(startBoard());
    const CliRun run = runCli({"--port", sim->portPath(), "params"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines().size(), 1);
    const QJsonObject parameters = QJsonDocument::fromJson(run.out.toUtf8()).object();
    // As many entries as the map has fields: a field left out or added shows here.
    QCOMPARE(parameters.size(), eeprommap::fields().size());
    QCOMPARE(parameters["cell_overvoltage_mv"].toInt(), 3650);
    QCOMPARE(parameters["discharge_under_temperature_c"].toInt(), -20);
    QCOMPARE(parameters["cell_overvoltage_delay_s"].toInt(), 2);
    QCOMPARE(parameters["battery_type"].toString(), QStringLiteral("LiFePO4"));
    QCOMPARE(parameters["production_date"].toString(), QStringLiteral("2024-05-01"));
    QCOMPARE(parameters["short_circuit"].toString(), QStringLiteral("200mV"));
    QCOMPARE(parameters["ti_short_circuit_delay"].toString(), QStringLiteral("200uS"));
}

void TestCliParams::paramsReadsAFileWithoutAPort() {
    // The template holds 3650, so 3600 shows that the named file was read.
    const CliRun fromFile = runCli({"params", changedFile()});
    QCOMPARE(fromFile.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(fromFile.out.toUtf8()).object()["cell_overvoltage_mv"].toInt(), 3600);

    // One argument too many is a usage error with status 2, unlike the status 1 of a file that
    // cannot be read.
    const CliRun wrongCount = runCli({"params", changedFile(), "more"});
    QCOMPARE(wrongCount.exitCode, 2);
}

void TestCliParams::readOnlyWritesNothing_data() {
    QTest::addColumn<bool>("stored");
    QTest::addColumn<QStringList>("command");
    // CHANGED and FIRMWARE are placeholders: the files are made in the test itself, which puts
    // their paths in.
    const QStringList writeAll{"write-eeprom", "CHANGED"};
    const QStringList calibrate{"calibrate", "temp", "3", "25"};
    const QStringList upgrade{"upgrade", "FIRMWARE"};
    QTest::newRow("--read-only, write-eeprom") << false << writeAll;
    QTest::newRow("--read-only, calibrate") << false << calibrate;
    QTest::newRow("--read-only, upgrade") << false << upgrade;
    QTest::newRow("stored setting, write-eeprom") << true << writeAll;
    QTest::newRow("stored setting, calibrate") << true << calibrate;
}

// Refused with the reason, exit status 1; the board keeps every byte and reading still works.
void TestCliParams::readOnlyWritesNothing() {
    QFETCH(bool, stored);
    QFETCH(QStringList, command);
    QVERIFY(startBoard());
    const Image before = imageOfFile(boardFile());
    command.replaceInStrings("CHANGED", changedFile());
    command.replaceInStrings("FIRMWARE", writeFile("firmware.bin", QByteArray(300, 'f')));
    QSettings settings(settingsstore::programOrganisation(), settingsstore::applicationName());
    // Written as false for the --read-only rows, so that the option alone has to cause the refusal
    // there.
    settings.setValue("ReadOnly", stored);
    // The tool is another process and sees the setting only once it is on the disk.
    settings.sync();
    const QStringList readOnly = stored ? QStringList() : QStringList{"--read-only"};

    const CliRun run = runCli(QStringList{"--port", sim->portPath()} + readOnly + command);
    // Removed before the checks: a failing QCOMPARE leaves the function at once, and a setting
    // left behind would make later writes fail.
    settings.remove("ReadOnly");
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.endsWith("kelvane-cli: read-only mode: nothing is written to the board\n"),
             qPrintable(run.err));
    QCOMPARE(imageOfFile(boardFile()), before);
    // The refusal has to come before the backup step, not just before the write.
    QVERIFY(!QDir(backupFolder()).exists());
    QCOMPARE(runCli(QStringList{"--port", sim->portPath()} + readOnly + QStringList{"params"}).exitCode, 0);
}

void TestCliParams::writeEepromWritesAndVerifies() {
    QVERIFY(startBoard());
    const Image before = imageOfFile(boardFile());
    const QString file = changedFile();
    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", file});
    QCOMPARE(run.exitCode, 0);
    const QStringList lines = run.outLines();
    // Differences come first, here the field by name and then the loose byte in hexadecimal; the
    // backup line follows as the third.
    QCOMPARE(lines.mid(0, 2), QStringList({"cell_overvoltage_mv: 3650 → 3600", "124: 00 → 5a"}));
    QVERIFY(lines.at(2).startsWith("backup: " + backupFolder()));
    QCOMPARE(lines.last(), QStringLiteral("written and verified"));
    QCOMPARE(imageOfFile(boardFile()), imageOfFile(file));
    // `backup: ` has 8 characters; the rest of the line is the path. The backup must hold the
    // bytes from before the write.
    QCOMPARE(imageOfFile(lines.at(2).mid(8)), before);
}

void TestCliParams::dryRunWritesNothing() {
    QVERIFY(startBoard());
    const Image before = imageOfFile(boardFile());
    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", changedFile(), "--dry-run"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines(), QStringList({"cell_overvoltage_mv: 3650 → 3600", "124: 00 → 5a"}));
    QCOMPARE(imageOfFile(boardFile()), before);
    QVERIFY(!QDir(backupFolder()).exists());

    const CliRun misplaced = runCli({"--port", sim->portPath(), "read-eeprom", boardFile(), "--dry-run"});
    QCOMPARE(misplaced.exitCode, 2);
}

// An escape sequence or a carriage return in a text field would clear or overwrite the terminal.
void TestCliParams::dryRunEscapesTextFields() {
    QVERIFY(startBoard());
    Image image = imageOfFile(templatePath());
    // Nine bytes: ESC [ 2 J, a carriage return, A, a backslash, B and 0x9B. Byte 80 of the image
    // holds the length and the text starts at 81.
    const QByteArray manufacturer("\x1b[2J\rA\\B\x9b");
    image[80] = static_cast<uint8_t>(manufacturer.size());
    std::copy(manufacturer.cbegin(), manufacturer.cend(), image.begin() + 81);
    const QString path = work.filePath(QStringLiteral("control.eeprom"));
    QVERIFY(EepromFile::save(path, image.data()));

    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", path, "--dry-run"});
    QCOMPARE(run.exitCode, 0);
    QCOMPARE(run.outLines().size(), 1);
    QVERIFY2(run.outLines().first().startsWith("manufacturer: "), qPrintable(run.out));
    QVERIFY2(run.outLines().first().endsWith(" → \\u001b[2J\\rA\\\\B\\u009b"), qPrintable(run.out));
}

// The messages are relative to the work directory, whose path the test puts in front. write-eeprom
// adds that nothing was written; params does not.
void TestCliParams::missingFileOrDirectoryIsNamed_data() {
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("message");
    QTest::newRow("params, missing") << "params"
                                     << "missing.eeprom"
                                     << "missing.eeprom: no such file";
    QTest::newRow("params, directory") << "params"
                                       << "folder"
                                       << "folder: is a directory";
    QTest::newRow("write-eeprom, missing") << "write-eeprom"
                                           << "missing.eeprom"
                                           << "missing.eeprom: no such file; nothing was written";
    QTest::newRow("write-eeprom, directory") << "write-eeprom"
                                             << "folder"
                                             << "folder: is a directory; nothing was written";
}

void TestCliParams::missingFileOrDirectoryIsNamed() {
    QFETCH(QString, command);
    QFETCH(QString, name);
    QFETCH(QString, message);
    QVERIFY(startBoard());
    QVERIFY(QDir(work.path()).mkpath(QStringLiteral("folder")));
    const QString path = work.filePath(name);

    const CliRun run = runCli({"--port", sim->portPath(), command, path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("kelvane-cli: %1/%2\n").arg(work.path(), message));
}

void TestCliParams::malformedFileIsRefused_data() {
    QTest::addColumn<QByteArray>("content");
    const QByteArray digits = EepromFile::format(imageOfFile(templatePath()).data());
    QByteArray garbled = digits;
    // Two digits make a byte, so character 300 is the first digit of byte 150; the length stays
    // right and only the digit is wrong.
    garbled[300] = 'q';
    QTest::newRow("a pair that is no number") << garbled;
    QTest::newRow("too short") << digits.left(1000);
    // 1024 characters, of which 1020 or 1023 are digits.
    QTest::newRow("four line feeds before the digits") << "\n\n\n\n" + digits.left(1020);
    QTest::newRow("one blank before the digits") << " " + digits.left(1023);
}

void TestCliParams::malformedFileIsRefused() {
    QFETCH(QByteArray, content);
    QVERIFY(startBoard());
    const Image before = imageOfFile(boardFile());
    const QString path = writeFile(QStringLiteral("malformed.eeprom"), content);

    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", path});
    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("kelvane-cli: %1 is not a parameter file (exactly 1024 hexadecimal "
                                     "digits); nothing was written\n")
                          .arg(path));
    QVERIFY(!QDir(backupFolder()).exists());
    QCOMPARE(imageOfFile(boardFile()), before);
    QCOMPARE(runCli({"params", path}).exitCode, 1);
}

// What may surround the 1024 digits: a byte order mark in front and a line end behind. In the
// refused rows above, leading blanks or line feeds take the place of digits.
void TestCliParams::fileSavedByAnEditorIsWritten_data() {
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("a line feed after the digits") << QByteArray() << QByteArray("\n");
    QTest::newRow("CR LF after the digits") << QByteArray() << QByteArray("\r\n");
    QTest::newRow("a byte order mark before them") << QByteArray("\xEF\xBB\xBF") << QByteArray("\r\n");
}

void TestCliParams::fileSavedByAnEditorIsWritten() {
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QVERIFY(startBoard());
    const Image wanted = imageOfFile(changedFile());
    const QString path =
        writeFile(QStringLiteral("edited.eeprom"), before + EepromFile::format(wanted.data()) + after);

    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", path});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.outLines().last(), QStringLiteral("written and verified"));
    QCOMPARE(imageOfFile(boardFile()), wanted);
    const CliRun shown = runCli({"params", path});
    QCOMPARE(shown.exitCode, 0);
    QCOMPARE(QJsonDocument::fromJson(shown.out.toUtf8()).object()["cell_overvoltage_mv"].toInt(), 3600);
}

// The board's parameters must be on the disk before anything replaces them: with the backup's
// disk full, nothing is written and the command says why.
void TestCliParams::writeEepromWithoutRoomForTheBackupWritesNothing() {
    if (!ScratchMount::isPossible())
        QSKIP("a full disk is a small tmpfs, which only root may mount");
    const QString data = work.filePath(QStringLiteral("data"));
    QVERIFY(QDir().mkpath(data));
    const ScratchMount disk(data, QStringLiteral("size=64k"));
    QVERIFY(disk.isMounted());
    // The disk has to be full before the tool runs, so that saving the backup is the step that
    // fails.
    QVERIFY(disk.fillUp());
    const QByteArray previousData = qgetenv("XDG_DATA_HOME");
    // The tool inherits the environment, so its backup folder now lies on the full disk.
    qputenv("XDG_DATA_HOME", QFile::encodeName(data));
    QVERIFY(startBoard());
    const Image before = imageOfFile(boardFile());

    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", changedFile()});
    // Put back before the checks, since a failing one returns from the test and would leave later
    // tests on this disk.
    qputenv("XDG_DATA_HOME", previousData);

    QCOMPARE(run.exitCode, 1);
    // The time in the file name varies, hence the digit pattern; the directory is escaped because
    // it goes into a regular expression. The reason is taken from strerror() so that it matches
    // the system's own wording.
    const QRegularExpression message(
        QStringLiteral("^kelvane-cli: cannot save a backup of the board's parameters \\(cannot write "
                       "%1/kelvane/backups/eeprom-0x16-[0-9-]+\\.eeprom: %2\\); nothing was written\n$")
            .arg(QRegularExpression::escape(data), QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QVERIFY2(message.match(run.err).hasMatch(), qPrintable(run.err));
    QVERIFY(!run.out.contains(QStringLiteral("written and verified")));
    QVERIFY(!run.out.contains(QStringLiteral("backup:")));
    QCOMPARE(imageOfFile(boardFile()), before);
    // Hidden files are listed too, so a temporary file left over from the failed save would show.
    QCOMPARE(QDir(data + "/kelvane/backups").entryList(QDir::Files | QDir::Hidden), QStringList());
}

// A parameter file read onto a full disk: the command fails with the reason and the file it was to
// replace is still there as it was.
void TestCliParams::readEepromOntoAFullDiskKeepsTheEarlierFile() {
    if (!ScratchMount::isPossible())
        QSKIP("a full disk is a small tmpfs, which only root may mount");
    const QString folder = work.filePath(QStringLiteral("disk"));
    QVERIFY(QDir().mkpath(folder));
    const ScratchMount disk(folder, QStringLiteral("size=64k"));
    QVERIFY(disk.isMounted());
    const Image earlier = imagebytes::patternImage(3, 7);
    const QString out = folder + QStringLiteral("/read.eeprom");
    // Saved before the disk is filled; afterwards there would be no room for it.
    QVERIFY(EepromFile::save(out, earlier.data()));
    QVERIFY(disk.fillUp());
    QVERIFY(startBoard());

    const CliRun run = runCli({"--port", sim->portPath(), "read-eeprom", out});

    QCOMPARE(run.exitCode, 1);
    QCOMPARE(run.err, QStringLiteral("kelvane-cli: cannot write %1: %2\n")
                          .arg(out, QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QCOMPARE(imageOfFile(out), earlier);
    // Only the old file and the filler remain: no partial or temporary file.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList({"filler", "read.eeprom"}));
}

// After the barrier the board reads 32 blocks; request 34 + 7 is the write of the block at 112.
void TestCliParams::boardThatKeepsNoBlockFails() {
    // The barrier is request 1, the reads are 2 to 33, and writing starts with block 0 at 34.
    // Offset 112 is block 7, which gives 41.
    QVERIFY(startBoard({QStringLiteral("forget-write:n=41")}));
    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", changedFile()});
    QCOMPARE(run.exitCode, 1);
    QVERIFY2(run.err.contains("the board does not hold what was written"), qPrintable(run.err));
    // Here the order is sent → held, so byte 124 reads the other way round than in the list before
    // the write, `124: 00 → 5a`.
    QVERIFY2(run.err.contains("124: 5a → 00"), qPrintable(run.err));
    QVERIFY(!run.outLines().contains(QStringLiteral("written and verified")));
}

// The board answers block 19 of the read 3.5 s late; the read gives up, and the write started at
// once still meets the answers owed to it: the backup holds the board's bytes and the board ends
// with the file's.
void TestCliParams::writeAfterAReadThatGaveUpBacksUpTheBoard() {
    // With the barrier as request 1 and block 0 as request 2, block 19 is request 21.
    QVERIFY(startBoard({QStringLiteral("late:n=21,ms=3500")}));
    const Image before = imageOfFile(boardFile());
    // The read has to fail first; otherwise no late answer would be waiting for the write.
    QCOMPARE(runCli({"--port", sim->portPath(), "read-eeprom", work.filePath("read.eeprom")}).exitCode, 1);
    const QString file = changedFile();
    const CliRun run = runCli({"--port", sim->portPath(), "write-eeprom", file});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    QCOMPARE(run.outLines().last(), QStringLiteral("written and verified"));
    const QStringList backups = run.outLines().filter(QRegularExpression("^backup: "));
    // Also guards first() below, which needs a list that is not empty.
    QCOMPARE(backups.size(), 1);
    QCOMPARE(imageOfFile(backups.first().mid(8)), before);
    QCOMPARE(imageOfFile(boardFile()), imageOfFile(file));
}

QTEST_GUILESS_MAIN(TestCliParams)
#include "tst_cli_params.moc"
