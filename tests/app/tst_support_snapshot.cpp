// A support snapshot of a board with an unusual image (every text field 0xFF, 32 cells in series,
// protection flags set) served back by the simulated board: kelvane-cli and the window see what
// they saw on the original; a snapshot holds no secret; a damaged one is refused and nothing served.

#include "app/style_sheet.h"
#include "app/uidemo01.h"
#include "diagnostics/snapshot_file.h"
#include "link/reply.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/flag_table.h"
#include "monitor/live_snapshot.h"
#include "params/afe_registers.h"
#include "params/bulk_write.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "session/support_snapshot_job.h"
#include "settings/settings_scope.h"
#include "sim/pty_board.h"
#include "support/board_window.h"
#include "support/cli_process.h"
#include "support/kelvane_process.h"
#include "support/sim_process.h"
#include "widgets/dialogs.h"

#include "ui_uidemo01.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLoggingCategory>
#include <QRadioButton>
#include <QSettings>
#include <QTableWidget>
#include <QtTest>

namespace {

// Upper limit for waits that end as soon as their condition holds; a passing run does not spend
// it.
constexpr int RUN_TIMEOUT_MS = 60000;
// Passed to --cycles and used as the modulus when the replay starts over. It has to be at least 2,
// or no two neighbouring cycles would be compared.
constexpr int RECORDED_CYCLES = 4;
// Each read cycle of the original meets its pack 37 s later, so no two cycles read the same.
constexpr int PACK_MS_PER_CYCLE = 37000;

// The index is the sensor's position in the JSON array temperaturesC, so the order of the names
// matters.
const char* const TEMPERATURE_LABELS[8] = {"label_7",  "label_11", "label_15", "label_21",
                                           "label_24", "label_29", "label_31", "label_36"};
// Joins the key of a flag byte in the JSON to the byte whose table names the indicators, so that
// the window can be checked against the JSON.
const struct {
    const char* key;
    livedata::FlagByte byte;
} FLAG_BYTES[] = {
    {"chargeProtection", livedata::CHARGE_PROTECTION},
    {"dischargeProtection", livedata::DISCHARGE_PROTECTION},
    {"chargeWarning", livedata::CHARGE_WARNING},
    {"dischargeWarning", livedata::DISCHARGE_WARNING},
};

// The result of the lookup is dereferenced unchecked: the key must be one the map knows.
const eeprommap::Field& field(const char* key) {
    return *eeprommap::fieldByKey(QLatin1String(key));
}

// The simulated board's image with every text field's bytes 0xFF, a 32-cell pack, limits that its
// cells and sensors pass (charge protection for cell and pack voltage and temperature is set), and
// front-end registers of its own.
bulkwrite::Image unusualImage(const uint8_t* start) {
    // The source must hold at least image.size() bytes. Whatever is not overwritten below keeps
    // the simulated board's own value, so the image stays a plausible one.
    bulkwrite::Image image{};
    std::copy_n(start, image.size(), image.begin());
    for (const eeprommap::Field& f : eeprommap::fields()) {
        if (f.format == eeprommap::Format::Text)
            std::fill_n(image.begin() + f.offset, f.width, 0xFF);
    }
    // The two series counts add up to the pack, 32 + 0 = 32 cells, which is why the second one is
    // set to zero as well.
    fieldcodec::storeNumber(field("main_series"), 32, image.data());
    fieldcodec::storeNumber(field("secondary_series"), 0, image.data());
    fieldcodec::storeNumber(field("cell_overvoltage_mv"), 3000, image.data());
    fieldcodec::storeNumber(field("charge_over_temperature_c"), 10, image.data());
    // The factor 11 is odd, so the low byte differs from register to register and a shifted or
    // swapped register shows up: 0xA5, then 0xA5 ^ 0x0B = 0xAE, then 0xA5 ^ 0x16 = 0xB3.
    for (int i = 0; i < eeprommap::AFE_REGISTER_COUNT; ++i)
        image[eeprommap::AFE_REGISTERS + i] = static_cast<uint8_t>(0xA5 ^ (i * 11));
    return image;
}

// Text that is not a JSON object gives an empty object and no error, so the failure shows in the
// caller's comparison.
QJsonObject parseObject(const QString& text) {
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

// QJsonObject keeps its keys sorted, so two objects with equal content give equal bytes, whatever
// order or spacing their source text had. A failed comparison also prints readable text.
QByteArray compact(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// A file that cannot be opened looks like an empty one. Callers therefore compare the size or
// content, or check for emptiness first.
QByteArray readFile(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A short write counts as a failure. The QFile closes on return, which flushes the bytes before a
// child process opens the path.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

// The folder this test leaves its pictures in, beside the tests' working directory.
QString outputFolder() {
    // mkpath also succeeds when the folder is already there. The path is made absolute because the
    // launched program runs in another working directory and is handed this path.
    QDir().mkpath(QStringLiteral("tst_support_snapshot"));
    return QDir(QStringLiteral("tst_support_snapshot")).absolutePath();
}

} // namespace

// initTestCase makes one recording of the unusual board, and the replay tests compare against it.
// Each of them starts its own simulator on the same snapshot file, so a write or a read position
// in one test does not reach the next.
class SupportSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void readPrintsTheOriginalsCyclesInTurn();
    void paramsAndEepromAreTheOriginals();
    void writesChangeTheServedCopyNotTheFile();
    void windowShowsTheOriginalsValues();
    void demoOpensTheWindowOnTheSnapshot();
    void menuEntrySavesASnapshot_data();
    void menuEntrySavesASnapshot();
    void snapshotHoldsNoSecret();
    void damagedSnapshotsAreRefused_data();
    void damagedSnapshotsAreRefused();

private:
    // The JSON kelvane-cli read prints for each recorded cycle against the original: after the
    // parameters, the k-th reply of each live read belongs to cycle k.
    void expectCyclesOf(const QList<Exchange>& exchanges);
    bool startReplay(std::unique_ptr<SimProcess>& replay);
    static void answerEveryDialog();
    void compareWindow(const UIDemo01& window, const QJsonObject& expected);

    // Holds the snapshot and the EEPROM dumps, and is the working directory of the kelvane-cli
    // runs on them. It lives as long as the test object, because later tests read the snapshot
    // again.
    QTemporaryDir dir;
    QString snapshotPath;
    bulkwrite::Image originalImage{};
    // Element k is the JSON expected for cycle k; filled once by expectCyclesOf.
    QList<QJsonObject> expectedCycles;
    QString originalParams;
    // The dump as hex text, two characters for a byte, and not the raw image.
    QByteArray originalEeprom;
    // A member and not a local, so that cleanup() controls when it is destroyed, even after a
    // failed check has left the test early.
    std::unique_ptr<UIDemo01> window;
};

// Records the snapshot and gathers the values the later tests compare with. A check that fails
// directly in here keeps Qt Test from running the test functions at all.
void SupportSnapshotTest::initTestCase() {
    // The window's traffic lines would bury what a failure prints; nothing here reads them.
    QLoggingCategory::setFilterRules(QStringLiteral("*.debug=false"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
    stylesheet::applyResource(*qApp, QStringLiteral(":/qss/psblue.css"));
    QVERIFY(QFileInfo(cliPath()).isExecutable());
    QVERIFY(SimProcess::isAvailable());
    snapshotPath = dir.filePath(QStringLiteral("customer.json"));

    // Lives only in this function: once it returns, the later tests can get the original's values
    // from the snapshot alone.
    PtyBoard original;
    originalImage = unusualImage(original.model().eeprom());
    original.model().loadImage(originalImage.data());
    QList<Exchange> exchanges;
    // Byte 2 of a frame is its command. The exchange is stored first and the pack advanced
    // afterwards, so the step falls after the heat switch reply and not inside the reads before
    // it. With one such request in a cycle, the fourth cycle meets a pack advanced by 3 × 37 = 111
    // s since the first.
    QObject::connect(&original, &PtyBoard::served,
                     [&original, &exchanges](int, const QByteArray& request, const QByteArray& reply) {
                         exchanges.append({request, reply});
                         if (static_cast<uint8_t>(request[2]) == CMD_HEAT_SWITCH)
                             original.model().advance(PACK_MS_PER_CYCLE);
                     });
    // Opened after the image is loaded and the signal connected, so that no exchange is served
    // from the default image or missed in the list.
    QVERIFY(original.open());
    const QStringList port{QStringLiteral("--port"), original.portName()};

    const CliRun snapshot =
        runCli(port + QStringList{"snapshot", snapshotPath, "--cycles", QString::number(RECORDED_CYCLES)}, {},
               dir.path());
    QVERIFY2(snapshot.exitCode == 0, qPrintable(snapshot.err));
    // Has to come before the next kelvane-cli runs: their exchanges go into the same list and
    // would be counted among the cycles.
    expectCyclesOf(exchanges);

    const CliRun params = runCli(port + QStringList{"params"}, {}, dir.path());
    QCOMPARE(params.exitCode, 0);
    originalParams = params.out;
    QCOMPARE(runCli(port + QStringList{"read-eeprom", "original.eeprom"}, {}, dir.path()).exitCode, 0);
    originalEeprom = readFile(dir.filePath(QStringLiteral("original.eeprom")));
    // Two hex characters for a byte; this also catches a dump that could not be read, which would
    // have size 0.
    QCOMPARE(originalEeprom.size(), 2 * protocol::EEPROM_SIZE);

    answerEveryDialog();
}

// A test's responder may hold its own locals: it is replaced before the window goes, so that
// whatever the window asks on its way out is not answered into a finished test.
void SupportSnapshotTest::cleanup() {
    answerEveryDialog();
    window.reset();
}

void SupportSnapshotTest::answerEveryDialog() {
    // Accepts whatever is asked, with an empty text. The lambda captures nothing, so it can stay
    // installed after a test has ended.
    Dialogs::setResponder([](const Dialogs::Request&) { return Dialogs::Answer{true, {}}; });
}

void SupportSnapshotTest::expectCyclesOf(const QList<Exchange>& exchanges) {
    // The last parameter block; the read cycles never ask for it.
    const QByteArray lastBlock =
        protocol::buildFrame(protocol::DEFAULT_ADDRESS, CMD_READ_EEPROM, QByteArray("\xf0\x01", 2));
    // The parameter blocks are read ahead of the cycles, so what follows this exchange belongs to
    // the live reads. The frame is compared whole, address and checksum included.
    const auto cyclesBegin = std::find_if(exchanges.cbegin(), exchanges.cend(),
                                          [&lastBlock](const Exchange& e) { return e.request == lastBlock; });
    QVERIFY(cyclesBegin != exchanges.cend());
    // Replies are grouped by command in order of arrival, so one index picks the same cycle from
    // each list.
    QHash<uint8_t, QList<Reply>> replies;
    for (auto exchange = cyclesBegin + 1; exchange != exchanges.cend(); ++exchange)
        replies[static_cast<uint8_t>(exchange->reply[2])].append(Reply::fromFrame(exchange->reply));
    for (int cycle = 0; cycle < RECORDED_CYCLES; ++cycle) {
        // A fresh object for each cycle, so that no value from the cycle before can stand in for a
        // missing one.
        LiveSnapshot live;
        // The version reply is not counted per cycle: the last one serves all of them. At least
        // one must follow the parameter blocks, as last() needs a list that is not empty.
        live.take(replies.value(CMD_READ_VERSION).last());
        for (uint8_t command : supportsnapshot::RECORDED_LIVE_COMMANDS) {
            // Keeps at(cycle) in range and the index honest: with a repeated request there would
            // be 5 replies for 4 cycles, and the later ones would belong to the wrong cycle.
            QCOMPARE(replies.value(command).size(), RECORDED_CYCLES);
            live.take(replies.value(command).at(cycle));
        }
        expectedCycles.append(live.toJson(originalImage.data()));
    }
    // The board is the unusual one, and its cycles tell apart whether they come in turn.
    QCOMPARE(expectedCycles[0].value("cells").toArray().size(), 32);
    // Through a const reference operator[] only reads; on a non-const object it may insert the
    // missing key.
    const QJsonObject& first = expectedCycles[0];
    QVERIFY(!first["flags"]["chargeProtection"]["set"].toArray().isEmpty());
    // Compares the pairs 0-1, 1-2 and 2-3. With equal neighbours, a replay that stuck on one cycle
    // would still pass.
    for (int cycle = 1; cycle < RECORDED_CYCLES; ++cycle)
        QVERIFY(compact(expectedCycles[cycle]) != compact(expectedCycles[cycle - 1]));
}

bool SupportSnapshotTest::startReplay(std::unique_ptr<SimProcess>& replay) {
    return startSim(replay, {QStringLiteral("--snapshot"), snapshotPath});
}

// One more read than there are cycles: the first comes again after the last.
void SupportSnapshotTest::readPrintsTheOriginalsCyclesInTurn() {
    std::unique_ptr<SimProcess> replay;
    QVERIFY(startReplay(replay));
    // Runs for read = 0 to 4, and the fifth run expects cycle 4 % 4 = 0. Each run is a new
    // kelvane-cli process, so the place in the sequence has to be kept by the simulator.
    for (int read = 0; read <= RECORDED_CYCLES; ++read) {
        const CliRun run = runCli({"--port", replay->portPath(), "read"}, {}, dir.path());
        QVERIFY2(run.exitCode == 0, qPrintable(run.err));
        QCOMPARE(compact(parseObject(run.out)), compact(expectedCycles[read % RECORDED_CYCLES]));
    }
}

void SupportSnapshotTest::paramsAndEepromAreTheOriginals() {
    std::unique_ptr<SimProcess> replay;
    QVERIFY(startReplay(replay));
    const QStringList port{"--port", replay->portPath()};
    const CliRun params = runCli(port + QStringList{"params"}, {}, dir.path());
    QCOMPARE(params.exitCode, 0);
    QCOMPARE(params.out, originalParams);
    // The 0xFF bytes come out as U+00FF, one character for each byte of the field, neither trimmed
    // nor taken for an empty text.
    QCOMPARE(parseObject(params.out).value("serial_number").toString(),
             QString(field("serial_number").textArea(), QChar(0xFF)));
    QCOMPARE(runCli(port + QStringList{"read-eeprom", "replayed.eeprom"}, {}, dir.path()).exitCode, 0);
    QCOMPARE(readFile(dir.filePath(QStringLiteral("replayed.eeprom"))), originalEeprom);
}

void SupportSnapshotTest::writesChangeTheServedCopyNotTheFile() {
    std::unique_ptr<SimProcess> replay;
    QVERIFY(startReplay(replay));
    const QByteArray before = readFile(snapshotPath);
    // Differs from the recorded image in the serial number alone, so the write is a small change
    // to a board that otherwise matches.
    bulkwrite::Image changed = originalImage;
    fieldcodec::storeText(field("serial_number"), QStringLiteral("DESK1"), changed.data());
    const QString changedPath = dir.filePath(QStringLiteral("changed.eeprom"));
    // write-eeprom gets hex text here, the same form that read-eeprom leaves in its file.
    QVERIFY(
        writeFile(changedPath,
                  QByteArray(reinterpret_cast<const char*>(changed.data()), protocol::EEPROM_SIZE).toHex()));

    const QStringList port{"--port", replay->portPath()};
    const CliRun write = runCli(port + QStringList{"write-eeprom", changedPath}, {}, dir.path());
    QVERIFY2(write.exitCode == 0, qPrintable(write.err));
    // A second process reads the value back, so DESK1 must come from the simulator's copy and not
    // from anything the writing process remembered.
    const CliRun params = runCli(port + QStringList{"params"}, {}, dir.path());
    QCOMPARE(parseObject(params.out).value("serial_number").toString(), QString("DESK1"));
    QCOMPARE(readFile(snapshotPath), before);
}

// Finds the widgets by object name and uses them unchecked, so each name must exist on the page.
// It does not wait: the caller has to make sure that the page is filled.
void SupportSnapshotTest::compareWindow(const UIDemo01& shown, const QJsonObject& expected) {
    const BatteryPageView& page = *shown.batteryPage;
    const auto label = [&page](const char* name) { return page.findChild<QLabel*>(name)->text(); };
    // The Chinese words are the source texts of the UIDemo01 context. Passing them through
    // translate() makes the expected word follow whichever language is installed.
    const auto onOff = [](bool on) { return QCoreApplication::translate("UIDemo01", on ? "开启" : "关闭"); };
    const QJsonArray cells = expected.value("cells").toArray();
    const QTableWidget* table = page.findChild<QTableWidget*>("tableWidget");
    // Checked before the loop, because item() gives null for a row that does not exist.
    QCOMPARE(table->rowCount(), cells.size());
    for (int row = 0; row < cells.size(); ++row) {
        QCOMPARE(table->item(row, 1)->text(), QString::number(cells[row]["mV"].toInt()));
        QCOMPARE(table->item(row, 2)->text(), onOff(cells[row]["balancing"].toBool()));
    }
    QCOMPARE(label("label_10"), QString("%1mV").arg(expected["highestMv"].toInt()));
    QCOMPARE(label("label_14"), QString("%1mV").arg(expected["lowestMv"].toInt()));
    QCOMPARE(label("label_18"), QString("%1mV").arg(expected["differenceMv"].toInt()));
    for (int sensor = 0; sensor < 8; ++sensor)
        QCOMPARE(label(TEMPERATURE_LABELS[sensor]),
                 QString("%1℃").arg(expected["temperaturesC"].toArray()[sensor].toInt()));
    QCOMPARE(label("label_22"), QString("%1%").arg(expected["soc"].toInt()));
    QCOMPARE(label("label_6"), QString("%1mAh").arg(expected["designCapacityMah"].toInt()));
    QCOMPARE(label("label_40"), QString("%1mV").arg(expected["designMv"].toInt()));
    QCOMPARE(label("label_34"), QString::number(expected["cycleCount"].toInt()));
    QCOMPARE(label("label_42"), expected["date"].toString());
    QCOMPARE(label("label_38"), expected["version"].toString());
    // The expected indicators are derived from the raw flag bytes and then compared with the full
    // set of checked buttons. An indicator that is lit without its flag fails just as one that
    // stays dark.
    QStringList indicators;
    for (const auto& flagByte : FLAG_BYTES) {
        const int value = expected["flags"][flagByte.key]["byte"].toInt();
        for (const flagtable::FlagEntry& entry :
             flagtable::setFlags(flagByte.byte, static_cast<uint8_t>(value)))
            indicators << QLatin1String(entry.indicator);
    }
    QStringList checked;
    for (const QRadioButton* indicator : page.findChildren<QRadioButton*>()) {
        if (indicator->isChecked())
            checked << indicator->objectName();
    }
    // One list follows the flag tables and the other the widget tree, so both are sorted before
    // they are compared.
    indicators.sort();
    checked.sort();
    QCOMPARE(checked, indicators);
}

// A single read of the window on the replayed board shows what the first recorded cycle showed.
void SupportSnapshotTest::windowShowsTheOriginalsValues() {
    std::unique_ptr<SimProcess> replay;
    QVERIFY(startReplay(replay));
    window = windowOnOpenPort(replay->portPath());
    window->show();
    QVERIFY(waitForBatches(*window, 1, [this] { window->readOnce(); }));
    // The labels may be filled a little after the batch is counted. Waiting for the version text
    // lets compareWindow look at a finished page.
    QTRY_COMPARE(window->batteryPage->findChild<QLabel*>("label_38")->text(),
                 expectedCycles[0]["version"].toString());
    compareWindow(*window, expectedCycles[0]);
    const QString picture = QDir(outputFolder()).filePath(QStringLiteral("replayed-battery-page.png"));
    // The picture is kept for a person to look at; only saving it is checked.
    QVERIFY2(window->grab().save(picture), qPrintable(picture));
}

// kelvane --demo --snapshot: the window's pictures, and its log holds the snapshot's registers and
// series count.
void SupportSnapshotTest::demoOpensTheWindowOnTheSnapshot() {
    KelvaneLauncher launcher(QStringLiteral("snapshot"));
    QVERIFY(launcher.isValid());
    QTemporaryDir work;
    const QString shots = QDir(outputFolder()).filePath(QStringLiteral("demo"));
    // Clears the pictures of an earlier run, so that a page1.png found below can only come from
    // this one.
    QDir(shots).removeRecursively();
    auto tool = launcher.start(work.path(), {"--demo", "--snapshot", snapshotPath, "--screenshots", shots});
    QVERIFY(tool->waitForFinished(4 * START_TIMEOUT_MS));
    QCOMPARE(tool->exitCode(), 0);
    // An image is null when the file is missing and also when it cannot be decoded, so one check
    // covers both.
    QVERIFY(!QImage(QDir(shots).filePath(QStringLiteral("page1.png"))).isNull());
    const QString log = readText(QDir(work.path()).filePath(QStringLiteral("log.txt")));
    // The expected lines are computed from the recorded image. mid(1, n) leaves out the first line
    // of the dump and takes the n after it, one for each front-end register.
    for (const QString& line :
         afe::registerDumpLines(originalImage.data()).mid(1, eeprommap::AFE_REGISTER_COUNT))
        QVERIFY2(log.contains(line), qPrintable(line));
}

void SupportSnapshotTest::menuEntrySavesASnapshot_data() {
    QTest::addColumn<bool>("portOpen");
    QTest::newRow("a board answers") << true;
    QTest::newRow("no port open") << false;
}

// The settings menu's entry asks for a file and saves the board there; without a board it says so.
void SupportSnapshotTest::menuEntrySavesASnapshot() {
    QFETCH(bool, portOpen);
    std::unique_ptr<SimProcess> board;
    QVERIFY(startSim(board));
    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("menu.json"));
    QList<Dialogs::Request> asked;
    // Answers the menu with the entry's text and the file dialog with the path; anything else is
    // accepted with an empty text. Requests are also collected, so an unexpected dialog shows up
    // in the count.
    Dialogs::setResponder([&asked, &path](const Dialogs::Request& request) {
        asked << request;
        if (request.kind == Dialogs::Kind::Menu)
            return Dialogs::Answer{true, QStringLiteral("保存诊断快照")};
        return Dialogs::Answer{true, request.kind == Dialogs::Kind::SaveFile ? path : QString()};
    });
    window = portOpen ? windowOnOpenPort(board->portPath()) : windowOnPort(QString());
    window->ui->btnMenu_Set->click();
    // Both questions are asked while click() runs, so they are already in the list when it
    // returns.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].kind, Dialogs::Kind::SaveFile);
    QCOMPARE(asked[1].title, QStringLiteral("保存诊断快照"));

    if (!portOpen) {
        // The failure is reported later, from the event loop, as a third dialog. The test has to
        // wait for it, and only then does the missing file mean anything.
        QTRY_COMPARE_WITH_TIMEOUT(asked.size(), 3, RUN_TIMEOUT_MS);
        QCOMPARE(asked[2].text, QStringLiteral("诊断快照保存失败"));
        QVERIFY(!QFileInfo::exists(path));
        return;
    }
    // Saving goes on after click() has returned, since the board must first be read over the port.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(path), RUN_TIMEOUT_MS);
    BoardRecord record;
    QString error;
    QVERIFY2(snapshotfile::load(path, &record, &error), qPrintable(error));
    // The menu asks for no number of cycles, so the default of the job applies.
    QCOMPARE(record.cycles.size(), SupportSnapshotJob::DEFAULT_CYCLES);
    const QJsonObject root = parseObject(readFile(path));
    QCOMPARE(root["settings"]["port"].toString(), board->portPath());
    QCOMPARE(root["settings"]["address"].toString(), QStringLiteral("0x16"));
    QCOMPARE(root["log"]["source"].toString(), QStringLiteral("log.txt"));
    // Still the menu and the file dialog only: by now a successful save has brought up no message.
    QCOMPARE(asked.size(), 2);
}

// An access code set with kelvane-cli and a bridge configuration with a password file beside the
// snapshot: neither the code, its stored hash nor the password reaches the file.
void SupportSnapshotTest::snapshotHoldsNoSecret() {
    QTemporaryDir work;
    const QByteArray code = "open-sesame-4711";
    const QByteArray password = "broker-pass-0815";
    QVERIFY(writeFile(QDir(work.path()).filePath("broker.pass"), password + "\n"));
    QVERIFY(writeFile(QDir(work.path()).filePath("bridge.ini"),
                      "[broker]\nhost=127.0.0.1\nuser=kelvane\npassword_file=" +
                          QDir(work.path()).filePath("broker.pass").toUtf8() +
                          "\n[bus1]\npath=/dev/ttyUSB0\n"));
    QStringList logLines;
    // More lines than a snapshot takes, so that the cut at the end of this test can be seen.
    for (int number = 1; number <= 600; ++number)
        logLines << QStringLiteral("Info: (2026-03-01 10:00:00.000) line %1").arg(number);
    QVERIFY(writeFile(QDir(work.path()).filePath("log.txt"), logLines.join('\n').toUtf8() + '\n'));
    QCOMPARE(runCli({"set-access-code"}, code + "\n", work.path()).exitCode, 0);
    // Opened after kelvane-cli has exited, so it reads the hash that the other process stored.
    QSettings store(settingsstore::programOrganisation(), settingsstore::applicationName());
    const QString hash = store.value(QStringLiteral("AccessCodeHash")).toString();
    QVERIFY(hash.startsWith(QStringLiteral("pbkdf2-sha256:")));

    std::unique_ptr<SimProcess> board;
    QVERIFY(startSim(board));
    const CliRun run = runCli({"--port", board->portPath(), "snapshot", "snap.json"}, {}, work.path());
    // Removed before the run is checked, because a failed check leaves the function at once and
    // the access code would stay in the store for later tests.
    store.remove(QStringLiteral("AccessCodeHash"));
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));
    const QByteArray content = readFile(QDir(work.path()).filePath("snap.json"));
    // An unreadable file comes back empty, and an empty text contains no secret, so the checks
    // below would pass without having looked at anything.
    QVERIFY(!content.isEmpty());
    QVERIFY(!content.contains(code));
    QVERIFY(!content.contains(password));
    QVERIFY(!content.contains("AccessCodeHash"));
    // The parts are searched for one by one, so a hash stored in another layout is found too.
    // mid(2) leaves out the scheme name and the part after it, which are not searched for.
    for (const QString& part : hash.split(QLatin1Char(':')).mid(2))
        QVERIFY2(!content.contains(part.toLatin1()), qPrintable(part));

    const QJsonObject root = parseObject(content);
    QCOMPARE(root["readCycles"].toArray().size(), SupportSnapshotJob::DEFAULT_CYCLES);
    QCOMPARE(root["settings"]["port"].toString(), board->portPath());
    QCOMPARE(root["log"]["source"].toString(), QStringLiteral("log.txt"));
    QCOMPARE(root["log"]["lines"].toArray(), QJsonArray::fromStringList(logLines.mid(100)));
}

// Runs after initTestCase, so the snapshot file, the expected cycles and the EEPROM dump it builds
// on are already there.
void SupportSnapshotTest::damagedSnapshotsAreRefused_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray whole = readFile(snapshotPath);
    QJsonObject later = parseObject(whole);
    // insert() replaces the value under the key. The rest stays a whole, valid snapshot, so the
    // version alone is the reason to refuse it.
    later.insert("version", 2);
    // Two thirds of the text leaves the outer object unclosed, so it no longer parses.
    QTest::newRow("cut short") << whole.left(whole.size() * 2 / 3) << "damaged or not a support snapshot";
    QTest::newRow("a later version") << QJsonDocument(later).toJson()
                                     << "a support snapshot of version 2; this Kelvane reads version 1";
    // What the read command prints is valid JSON, so this row gets past the parser and is refused
    // for its content, with a reason of its own.
    QTest::newRow("a different JSON")
        << QByteArray(compact(expectedCycles[0])) << "not a Kelvane support snapshot";
    QTest::newRow("not JSON") << originalEeprom << "damaged or not a support snapshot";
}

// The simulated board and the window each say why in one line, exit with 2 and serve nothing.
void SupportSnapshotTest::damagedSnapshotsAreRefused() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir work;
    const QString path = QDir(work.path()).filePath(QStringLiteral("damaged.json"));
    QVERIFY(writeFile(path, content));

    // Under the leak checker the programs' stderr holds their one line only.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Options are separated by colons, so appending keeps those already set in the environment.
    environment.insert(QStringLiteral("LSAN_OPTIONS"), environment.value(QStringLiteral("LSAN_OPTIONS")) +
                                                           QStringLiteral(":print_suppressions=0"));
    QProcess simulator;
    simulator.setProcessEnvironment(environment);
    simulator.start(SimProcess::program(), {"--snapshot", path});
    QVERIFY(simulator.waitForFinished(RUN_TIMEOUT_MS));
    QCOMPARE(simulator.exitCode(), 2);
    QCOMPARE(simulator.readAllStandardOutput(), QByteArray());
    const QString simError = QString::fromUtf8(simulator.readAllStandardError());
    // arg() with two texts replaces both places in one pass, so a percent sign in the path is not
    // taken for a place marker. Only the start is compared; the newline count below keeps the
    // message to one line.
    QVERIFY2(simError.startsWith(QString("kelvane-board-sim: cannot load %1: %2").arg(path, reason)),
             qPrintable(simError));
    QCOMPARE(simError.count('\n'), 1);

    KelvaneLauncher launcher(QStringLiteral("damaged"));
    QVERIFY(launcher.isValid());
    // Set only now, so the simulator above ran without it and just the window program gets the
    // test's own folder.
    environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), work.path());
    const QString shots = QDir(work.path()).filePath(QStringLiteral("shots"));
    auto tool = launcher.start(work.path(), {"--snapshot", path, "--screenshots", shots}, environment);
    QVERIFY(tool->waitForFinished(START_TIMEOUT_MS));
    QCOMPARE(tool->exitCode(), 2);
    const QString toolError = QString::fromUtf8(tool->readAllStandardError());
    QVERIFY2(toolError.startsWith(QString("kelvane: %1: %2").arg(path, reason)), qPrintable(toolError));
    QCOMPARE(toolError.count('\n'), 1);
    // The folder for the pictures was never created, so the program ended before it took one.
    QVERIFY(!QFileInfo::exists(shots));
}

QTEST_MAIN(SupportSnapshotTest)
#include "tst_support_snapshot.moc"
