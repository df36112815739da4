/*
 * Runs the command-line tool as a child process and judges it from outside, by its exit code,
 * standard output, standard error and the files it writes. A typical test starts a simulated
 * board, passes its port path to the tool and compares the result with fixed text or with the
 * parameter template. Faults given to the simulator delay, repeat, damage or join replies, and the
 * read tests then accept only the exact parameters or a clean failure. The stored connection
 * settings are the one state that tests and tool share on disk, so they are cleared around every
 * test.
 */
#include "link/connection_settings.h"
#include "support/cli_process.h"
#include "support/out_of_range_settings.h"
#include "support/sim_process.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSerialPortInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// A file that cannot be opened gives the same empty result as an empty file, so a caller that must
// tell a missing file from a read one also checks the size or QFile::exists.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

using NamedPaths = QList<QPair<QString, QString>>;

// Name and device path of each port, from the lines "NAME  path: PATH[, …]".
NamedPaths portsOfLines(const QStringList& lines) {
    NamedPaths ports;
    // The name ends at the first space and the path at the first comma: "ttyS0  path: /dev/ttyS0,
    // text" gives ttyS0 and /dev/ttyS0. The greedy path part cannot run into the optional rest
    // because it excludes commas.
    const QRegularExpression line("^(\\S+)  path: ([^,]+)(, .+)?$");
    for (const QString& text : lines) {
        const QRegularExpressionMatch match = line.match(text);
        // A line of another shape stays in the list under an empty name, so the comparison fails
        // with its text instead of passing over it.
        ports.append(match.hasMatch() ? qMakePair(match.captured(1), match.captured(2))
                                      : qMakePair(QString(), text));
    }
    return ports;
}

// Keeps the order of the array, because the result is compared with the present ports as a list.
NamedPaths portsOfJson(const QString& text) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(text.toUtf8(), &error);
    NamedPaths ports;
    // Text that does not parse becomes a single entry with an empty name. It can then never equal
    // an empty list, which is the right answer on a machine without ports.
    if (error.error != QJsonParseError::NoError || !document.isArray())
        return {{QString(), "not a JSON array: " + text}};
    for (const QJsonValue& port : document.array())
        ports.append(qMakePair(port["name"].toString(), port["path"].toString()));
    return ports;
}

// The window's stored connection settings, which a command without --port reads.
void clearStoredSettings() {
    // The temporary QSettings is destroyed at the end of this statement, which writes the change
    // out before a child process can read the store.
    QSettings("kelvane", settingsstore::applicationName()).clear();
}

} // namespace

// QtTest runs each private slot as a test. A slot ending in _data fills a table, and the slot of
// the same name without the ending then runs once per row, with init and cleanup around every row.
class CommandLine : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip here skips the whole class, since nearly all of its tests need the simulator. A
        // missing tool is a failure instead.
        if (!SimProcess::isAvailable())
            QSKIP("kelvane-board-sim is not built");
        QVERIFY(QFileInfo(cliPath()).isExecutable());
    }

    // Each test starts and ends with nothing stored, whatever a run stopped in the middle left.
    void init() { clearStoredSettings(); }
    // QtTest also calls this after a row that failed, so settings stored by that row do not reach
    // the next one.
    void cleanup() { clearStoredSettings(); }

    // Requests 2 to 32 follow a request with the same command code: an answer taken for the wrong
    // request would shift every later block.
    void readEepromWritesExactlyTheBoardsParameters_data() {
        // Each list goes to the simulator as its arguments; repeating --fault combines faults in
        // one run.
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean line") << QStringList();
        QTest::newRow("every reply sent twice") << QStringList{"--fault", "repeat"};
        QTest::newRow("one reply sent twice") << QStringList{"--fault", "repeat:n=3"};
        QTest::newRow("one request of the 32 answered late") << QStringList{"--fault", "late:n=16"};
        // The delay has to stay below the time after which the tool gives up: 2300 ms must still
        // end in success, while the 3300 and 3500 ms used further down must end in exit code 1.
        QTest::newRow("late twice, past two timeouts") << QStringList{"--fault", "late:n=5,ms=2300"};
        QTest::newRow("reply glued to the answer of the resend") << QStringList{"--fault", "glue:n=3"};
        QTest::newRow("late and repeated") << QStringList{"--fault", "late:n=3", "--fault", "repeat"};
        // A block read answered after its resend went out, the resend's answer held back and
        // glued to the answer of the next request; with and without the barrier counted.
        QTest::newRow("late, the resend's answer glued to the next")
            << QStringList{"--fault", "delay:n=12", "--fault", "glue:n=13"};
        // The barrier is request 1 and blocks count from 0, so block b is request b + 2: block 11
        // is request 13. In the row above, n=12 therefore hits block 10.
        QTest::newRow("late block 11, the resend's answer glued to the next")
            << QStringList{"--fault", "delay:n=13", "--fault", "glue:n=14"};
    }

    // Every row expects success: whatever the fault, the tool must recover by itself, say nothing
    // on standard error and write the same file as over a clean line.
    void readEepromWritesExactlyTheBoardsParameters() {
        QFETCH(QStringList, faults);
        SimProcess sim(faults);
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = dir.filePath("out.eeprom");
        const CliRun run = runCli({"--port", sim.portPath(), "read-eeprom", path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QVERIFY(run.err.isEmpty());
        const QByteArray written = readFile(path);
        // Checked before the contents, so that a file that was not written is reported as such by
        // its size of 0.
        QCOMPARE(written.size(), 1024);
        // The tool writes lower case, so the template is lowered before the two are compared byte
        // by byte.
        QCOMPARE(written, readFile(templatePath()).toLower());
    }

    // A damaged reply is the answer to the request that was written: once its resend is answered
    // the board owes nothing, so the barrier on the port just opened is the only one.
    void readEepromAfterDamagedFirstRepliesNeedsNoFurtherBarrier() {
        SimProcess sim({"--fault", "first-bad-sum"});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = dir.filePath("out.eeprom");
        // --log puts the diagnostics on standard error, where the barriers and damaged answers are
        // counted below. For that reason this test does not ask for an empty error output.
        const CliRun run = runCli({"--port", sim.portPath(), "--log", "read-eeprom", path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(readFile(path), readFile(templatePath()).toLower());
        QCOMPARE(run.err.count("barrier CMD_"), 1);
        // The fault damages the first reply of each command, and two commands are in play: the
        // barrier's and the block read's. That makes 2, however many blocks are read.
        QCOMPARE(run.err.count("damaged answer to"), 2);
    }

    // The board answers block 19 (request 21, after the barrier) 3.5 s late; the first run gives
    // up at its third timeout. A second run started at once or soon after meets the answers still
    // owed and must not take them for its own blocks.
    void runAfterOneThatGaveUpReadsExactly_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("0.3 s after") << 300;
        QTest::newRow("1 s after") << 1000;
    }

    void runAfterOneThatGaveUpReadsExactly() {
        QFETCH(int, pauseMs);
        SimProcess sim({"--fault", "late:n=21,ms=3500"});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir dir;
        // The first run has to fail for the test to mean anything: only then are answers still
        // owed when the second run opens the port.
        QCOMPARE(runCli({"--port", sim.portPath(), "read-eeprom", dir.filePath("first")}).exitCode, 1);
        QTest::qWait(pauseMs);
        const QString path = dir.filePath("second");
        const CliRun run = runCli({"--port", sim.portPath(), "read-eeprom", path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(readFile(path), readFile(templatePath()).toLower());
    }

    // Back-to-back runs against a board that answers late and glues replies now and then: each
    // run reads the board's exact parameters or says that it failed.
    void runsAgainstALineWithFaultsReadExactlyOrFail() {
        // The variable sets the number of runs, for instance for a longer soak. A value that is
        // not a number counts as 0.
        const int runs = qEnvironmentVariableIsSet("KELVANE_READ_RUNS")
                             ? qEnvironmentVariableIntValue("KELVANE_READ_RUNS")
                             : 20;
        // One simulator serves all runs, so answers still owed to one run can meet the next. A new
        // simulator for each run would lose that.
        SimProcess sim({"--fault", "glue:p=0.03", "--fault", "delay:p=0.03", "--seed", "7"});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QByteArray expected = readFile(templatePath()).toLower();
        int exact = 0;
        int failed = 0;
        for (int i = 0; i < runs; ++i) {
            const QString path = dir.filePath(QStringLiteral("run%1").arg(i));
            const CliRun run = runCli({"--port", sim.portPath(), "read-eeprom", path});
            if (run.exitCode == 0) {
                QCOMPARE(readFile(path), expected);
                ++exact;
            } else {
                // Only this message is accepted as a failure; a run that ends with any other error
                // fails the test.
                QCOMPARE(run.err, QStringLiteral("kelvane-cli: no reply from the board\n"));
                // A failed read must leave no file behind, since a partial one could be mistaken
                // for the board's parameters.
                QVERIFY(!QFile::exists(path));
                ++failed;
            }
        }
        // How the runs divide is reported, not judged, as it depends on where the faults fall.
        qInfo("%d runs: %d exact, %d failed with a message", runs, exact, failed);
    }

    // The first run gives up while the board is still busy with its request; its answers reach
    // the line before the second run starts and must not be taken for the second run's blocks.
    void repliesLeftOnTheLineAreNotTakenByTheNextRun() {
        SimProcess sim({"--fault", "late:n=4,ms=3300", "--verbose"});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const CliRun gaveUp = runCli({"--port", sim.portPath(), "read-eeprom", dir.filePath("first")});
        QCOMPARE(gaveUp.exitCode, 1);
        // Waits for the simulator's own report instead of a fixed time, so the late reply is
        // surely sent before the second run opens the port. --verbose is passed for this line.
        QVERIFY(sim.waitForLine("sent late reply"));
        const QString path = dir.filePath("second");
        const CliRun run = runCli({"--port", sim.portPath(), "read-eeprom", path});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(readFile(path), readFile(templatePath()).toLower());
    }

    // The tool must wait through its timeouts before it gives up, and then leave no output file.
    void readEepromFromASilentBoardFails() {
        SimProcess sim({"--fault", "silent"});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QTemporaryDir dir;
        const QString path = dir.filePath("out.eeprom");
        const CliRun run = runCli({"--port", sim.portPath(), "read-eeprom", path});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err, QStringLiteral("kelvane-cli: no reply from the board\n"));
        // Without this lower bound, a tool that gave up at once with the same message would pass.
        QVERIFY2(run.elapsedMs >= 2500, qPrintable(QString::number(run.elapsedMs)));
        QVERIFY(!QFile::exists(path));
    }

    // Exit code 1 stands for a port, board or file that failed, and 2 for a command line that is
    // wrong in itself. In every row with a code other than 0, standard output stays empty.
    void commands_data() {
        QTest::addColumn<QStringList>("simArguments");
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out");
        QTest::addColumn<QString>("err");

        const QStringList none;
        QTest::newRow("version") << none << QStringList{"version"} << 0 << "KLV-BMS-2.3.1\n"
                                 << "";
        // The simulator is not told of these line settings, so the row shows that the options are
        // accepted and the port works with them, not that both ends agree.
        QTest::newRow("version over 7 data bits, even parity, 2 stop bits")
            << none << QStringList{"--baud", "9600",        "--data-bits", "7",      "--parity",
                                   "even",   "--stop-bits", "2",           "version"}
            << 0 << "KLV-BMS-2.3.1\n"
            << "";
        QTest::newRow("board at another address")
            << QStringList{"--address", "0x1e"} << QStringList{"--address", "0x1e", "version"} << 0
            << "KLV-BMS-2.3.1\n"
            << "";
        // Without --address the simulated board answers at 0x16, so 0x17 is a valid address with
        // nobody there.
        QTest::newRow("nobody at the address")
            << none << QStringList{"--address", "0x17", "version"} << 1 << ""
            << "kelvane-cli: no reply from the board\n";
        // The port path is known only once the simulator runs, after this table is built, so
        // %PORT% holds its place until commands() fills it in.
        QTest::newRow("board hangs up")
            << QStringList{"--fault", "hangup:n=1"} << QStringList{"version"} << 1 << ""
            << "kelvane-cli: lost the port %PORT%\n";
        QTest::newRow("unknown command") << none << QStringList{"reboot"} << 2 << ""
                                         << "kelvane-cli: unknown command \"reboot\"\n";
        QTest::newRow("missing file argument") << none << QStringList{"read-eeprom"} << 2 << ""
                                               << "kelvane-cli: usage: read-eeprom FILE\n";
        // 0x1f is the first value past the upper limit of 0x1e, so the row tests the limit itself.
        QTest::newRow("address out of range")
            << none << QStringList{"--address", "0x1f", "version"} << 2 << ""
            << "kelvane-cli: invalid address \"0x1f\" (0x16 to 0x1e)\n";
        QTest::newRow("bad parity") << none << QStringList{"--parity", "mark", "version"} << 2 << ""
                                    << "kelvane-cli: invalid parity \"mark\" (none, odd or even)\n";
        QTest::newRow("--json with a command without JSON")
            << none << QStringList{"--json", "version"} << 2 << ""
            << "kelvane-cli: --json does not go with version\n";
        QTest::newRow("ports takes no argument") << none << QStringList{"ports", "ttyS0"} << 2 << ""
                                                 << "kelvane-cli: usage: ports [--json]\n";
        QTest::newRow("snapshot of a silent board")
            << QStringList{"--fault", "silent"} << QStringList{"snapshot", "silent.json"} << 1 << ""
            << "kelvane-cli: no reply from the board\n";
        QTest::newRow("snapshot into a missing folder")
            << none << QStringList{"snapshot", "/nonexistent-kelvane/board.json", "--cycles", "1"} << 1 << ""
            << "kelvane-cli: cannot write /nonexistent-kelvane/board.json: No such file or directory\n";
        // 0 is the first value below the lower limit of 1.
        QTest::newRow("no read cycles")
            << none << QStringList{"snapshot", "board.json", "--cycles", "0"} << 2 << ""
            << "kelvane-cli: invalid number of cycles \"0\" (1 to 1000)\n";
        QTest::newRow("--cycles with a command without cycles")
            << none << QStringList{"--cycles", "3", "version"} << 2 << ""
            << "kelvane-cli: --cycles does not go with version\n";
    }

    void commands() {
        QFETCH(QStringList, simArguments);
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        SimProcess sim(simArguments);
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        // The port comes first and the row's arguments follow, so even the rows with a wrong
        // command line run with a usable port; their error can only come from the arguments.
        const CliRun run = runCli(QStringList{"--port", sim.portPath()} + arguments);
        // QCOMPARE leaves the test at the first difference, so comparing the error text first
        // makes a failing row show the tool's own message.
        QCOMPARE(run.err, err.replace("%PORT%", sim.portPath()));
        QCOMPARE(run.out, out);
        QCOMPARE(run.exitCode, exitCode);
    }

    // The help is UTF-8 text and reaches the terminal as such.
    void helpKeepsItsUtf8Text() {
        const CliRun run = runCli({"--help"});
        QCOMPARE(run.exitCode, 0);
        QVERIFY2(run.out.contains(QStringLiteral("board value → file value")), qPrintable(run.out));
        // The arrow is the bytes E2 86 92 in UTF-8. Read as Latin-1 and encoded again, E2 turns
        // into this letter, so finding it would mean the text was encoded twice.
        QVERIFY(!run.out.contains(QStringLiteral("â")));
    }

    void portThatCannotBeOpened_data() {
        QTest::addColumn<QString>("port");
        QTest::newRow("missing device") << "/dev/ttyUSB-kelvane-missing";
        QTest::newRow("not a port name") << "printer";
    }

    void portThatCannotBeOpened() {
        QFETCH(QString, port);
        const CliRun run = runCli({"--port", port, "version"});
        QCOMPARE(run.exitCode, 1);
        // Only the start is compared, because the reason after the port name differs between the
        // rows.
        QVERIFY2(run.err.startsWith("kelvane-cli: cannot open port " + port), qPrintable(run.err));
        // Exactly one line: the failure is reported once, with no further message after it.
        QCOMPARE(run.err.count('\n'), 1);
    }

    // The port is held by another kelvane-cli: it is in use, whoever runs the tests.
    void portInUseIsNamedSo() {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QProcess holder;
        // Reading every 60 s keeps this process alive, and the port held, while the second one
        // tries to open it.
        holder.start(cliPath(), {"--port", sim.portPath(), "read", "--every", "60"});
        // The first output shows that the holder has opened the port. Starting the second process
        // earlier would be a race over who gets it.
        QVERIFY(holder.waitForReadyRead(30000));
        const CliRun run = runCli({"--port", sim.portPath(), "version"});
        // The holder is stopped before the checks, since a failing check returns from the test at
        // once and would leave it running until its QProcess is destroyed.
        holder.terminate();
        QVERIFY(holder.waitForFinished(10000));
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err,
                 QStringLiteral("kelvane-cli: cannot open port %1: %1 is in use by another program\n")
                     .arg(sim.portPath()));
    }

    void portWithoutPermissionNamesTheDialoutGroup() {
        if (::geteuid() == 0)
            QSKIP("root opens a device whatever its mode");
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        // Mode 0 shuts out the owner too, so the user running the test is refused. This has to
        // follow start(), as the device does not exist before, and the simulator keeps the end it
        // has already opened.
        QVERIFY(::chmod(QFile::encodeName(sim.portPath()).constData(), 0) == 0);
        const CliRun run = runCli({"--port", sim.portPath(), "version"});
        QCOMPARE(run.exitCode, 1);
        QCOMPARE(run.err,
                 QStringLiteral("kelvane-cli: cannot open port %1: you have no permission to read and "
                                "write %1; get it with \"sudo usermod -aG dialout $USER\", then log "
                                "out and log in again\n")
                     .arg(sim.portPath()));
    }

    // Listing needs no port, given or stored.
    void portsListsThePortsPresent_data() {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("one per line") << QStringList{"ports"};
        QTest::newRow("JSON") << QStringList{"ports", "--json"};
    }

    void portsListsThePortsPresent() {
        QFETCH(QStringList, arguments);
        NamedPaths present;
        // The expected list is taken from the machine the test runs on, so it may be empty. Names,
        // paths and order must all match, and a port plugged in between the two listings would
        // make them differ.
        for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
            present.append(qMakePair(info.portName(), info.systemLocation()));

        const CliRun run = runCli(arguments);
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        if (arguments.contains("--json")) {
            // However many ports there are, the JSON is a single line.
            QCOMPARE(run.out.count('\n'), 1);
            QCOMPARE(portsOfJson(run.out), present);
        } else {
            QCOMPARE(portsOfLines(run.outLines()), present);
        }
    }

    void logMirrorsTheDiagnostics() {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        const CliRun run = runCli({"--port", sim.portPath(), "--log", "version"});
        QCOMPARE(run.exitCode, 0);
        // The frame is spelled out byte for byte, so a change in what the version command sends
        // shows up here. Other log lines may stand around it, hence contains() and not an exact
        // comparison.
        QVERIFY2(run.err.contains("tx: \"3b162801003f000d0a\"\n"), qPrintable(run.err));
        QVERIFY(run.err.contains("CMD_READ_VERSION\n"));
    }

    // The window's stored connection settings are the defaults (organisation "kelvane").
    void storedSettingsAreTheDefaults() {
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        // Makes save() write to the same store that the tool reads and clearStoredSettings()
        // empties. It has to come before save().
        settingsstore::setOrganisation("kelvane");
        ConnectionSettings stored;
        stored.portName = sim.portPath();
        stored.baudRate = "57600";
        stored.batteryAddress = 0x16;
        stored.save();
        // No --port is given, so the tool can reach the simulator only through the stored port
        // name.
        const CliRun run = runCli({"version"});
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(run.out, QStringLiteral("KLV-BMS-2.3.1\n"));
    }

    void storedAddressIsReadAsWritten_data() {
        // The column is a QVariant because the stored type matters: the first row stores an
        // integer, the others text. All four mean the same address, as 0x17 is 16 + 7 = 23.
        QTest::addColumn<QVariant>("stored");
        QTest::newRow("as the window stores it") << QVariant(0x17);
        QTest::newRow("in decimal") << QVariant("23");
        QTest::newRow("in hexadecimal, as the window shows it") << QVariant("0x17");
        QTest::newRow("in hexadecimal, upper case") << QVariant("0X17");
    }

    // Only the board at 0x17 is on the line: a command sent to any other address gets no reply.
    void storedAddressIsReadAsWritten() {
        QFETCH(QVariant, stored);
        SimProcess sim({"--address", "0x17"});
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        // The keys are written directly, because ConnectionSettings holds the address as a number
        // and could not store the text forms.
        QSettings store("kelvane", settingsstore::applicationName());
        store.setValue("PortName", sim.portPath());
        store.setValue("BaAddr", stored);
        // The store object is still alive when the tool starts, so its destructor has not written
        // anything yet; sync() does it in time.
        store.sync();

        const CliRun run = runCli({"version"});
        // None of the spellings may draw a note about a value out of range.
        QCOMPARE(run.err, QString());
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("KLV-BMS-2.3.1\n"));
    }

    // The rows come from a shared helper and supply the key, the damaged value and the note that
    // the test fetches.
    void storedSettingsOutOfRangeTakeTheirDefaults_data() { addOutOfRangeSettingRows(); }

    // The command still talks to the board, with the default in place of the damaged value.
    void storedSettingsOutOfRangeTakeTheirDefaults() {
        QFETCH(QString, key);
        QFETCH(QVariant, stored);
        QFETCH(QString, note);
        SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.error()));
        QSettings store("kelvane", settingsstore::applicationName());
        store.setValue("PortName", sim.portPath());
        store.setValue(key, stored);
        store.sync();

        const CliRun run = runCli({"version"});
        // The note goes to standard error while the exit code stays 0: a damaged setting is a
        // warning and does not stop the command.
        QCOMPARE(run.err, "kelvane-cli: " + outOfRangeLine(note) + "\n");
        QCOMPARE(run.exitCode, 0);
        QCOMPARE(run.out, QStringLiteral("KLV-BMS-2.3.1\n"));
    }
};

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// after it is needed because the Q_OBJECT class is defined in a source file, and it must come
// after the class.
QTEST_GUILESS_MAIN(CommandLine)
#include "tst_cli.moc"
