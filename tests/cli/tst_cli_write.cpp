// Every write kelvane-cli makes, against the simulated board on a pseudo-terminal: the board ends with
// exactly the bytes it had and the change asked for, also right after a run that gave up on it; with
// --read-only no write reaches the board, and a usage error sends nothing at all.

#include "link/protocol.h"
#include "monitor/read_cycle.h"
#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "sim/fault_plan.h"
#include "sim/pty_board.h"
#include "support/cli_process.h"
#include "support/image_bytes.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Seeds both the image built by boardImage() and the simulated board itself. init() loads the
// image over whatever the board starts with, so the image is what the rows compare against.
constexpr quint32 BOARD_SEED = 20240501;
// Has to differ from BOARD_SEED: with equal seeds the parameter file would match the board except
// for the bytes boardImage() sets by hand, and the write-eeprom rows would show little.
constexpr quint32 FILE_SEED = 7;
constexpr int STEADY_MA = 5000;
// Charge MOS and pre-charge on, discharge MOS and pre-discharge off, the four bits above them set.
constexpr uint8_t SWITCH_BYTE = 0x05 | 0xF0;

// Where the set rows write, each field at an end of its range beforehand.
constexpr int DELAY_BYTE = 168;   // cell overvoltage delay, seconds in bits 2 to 7
// Starts as 0xE7, with bits 3 and 4 clear and the rest set. Choice 3, 400uS, adds 3 << 3 = 0x18
// and gives 0xFF, so a neighbouring bit lost on the way would show.
constexpr int PACKED_BYTE = 98;   // TI short-circuit voltage in bits 0 to 2, its delay in bits 3 and 4
// The seven bytes are written together, so no read is needed first.
constexpr int SERIAL_NUMBER = 56; // length byte, then six bytes
constexpr int PRODUCTION_DATE = 20;

// The number of a run's first write among the requests the board serves: after the barrier on the
// port just opened and what the write reads first.
constexpr int WRITE_AFTER_BARRIER = 2;
// Request 1 is the barrier, request 2 reads the block that holds the field, request 3 writes. A
// field that shares its byte with others needs that read, to put their bits back unchanged.
constexpr int WRITE_AFTER_BLOCK_READ = WRITE_AFTER_BARRIER + 1;
// The backup reads the whole EEPROM, one request per block, before the first block is written.
constexpr int WRITE_AFTER_BACKUP = WRITE_AFTER_BARRIER + bulkwrite::BLOCKS;
// A calibration runs a full read cycle for the present readings before it writes, so its write
// number moves with readcycle::REQUEST_COUNT.
constexpr int WRITE_AFTER_READ_CYCLE = WRITE_AFTER_BARRIER + readcycle::REQUEST_COUNT;

// Compared with the end of the error output, so other lines may come before it.
const QString READ_ONLY_REFUSAL = "kelvane-cli: read-only mode: nothing is written to the board\n";

// EEPROM bytes by offset.
using Bytes = QMap<int, uint8_t>;

// Heating and balancing are states of the board model, not bytes of the EEPROM image, so they are
// compared apart from it.
enum class Function { None, Heating, Balancing };

// How the run before the one that counts gave up on its write: the board dropped its replies to
// the write and its two resends, or held them back until after the run's third timeout.
enum class RunBefore { None, RepliesDropped, RepliesLate };

// One write and what it changes on the board.
struct Write {
    QStringList arguments;
    // The final values of the bytes, not a mask. An offset left out must still hold its value from
    // the start image; an entry equal to the old value is allowed.
    Bytes change;
    // Counted from 1, like the n of the fault rules, while the request list is indexed from 0.
    int firstWriteRequest = 0;
    // The last line printed, unless it holds readings.
    QString printed;
    // When the change is the coefficient a calibration printed: its bytes.
    int printedCoefficientBytes = 0;
    // With None, both heating and balancing must come out as they were before the first run.
    Function function = Function::None;
    bool functionOn = false;
};

// A random image the calibrations can read (16 cells, cell 5 and the current near their exact gains,
// a current offset with a high byte to clear), with every bit that the set rows do not own set.
bulkwrite::Image boardImage() {
    bulkwrite::Image image = imagebytes::randomImage(BOARD_SEED);
    // 0x05 | 0xF0 = 0xF5: bits 0 and 2 on, bits 1 and 3 off. Each switch thus has one row that
    // flips its bit and one that writes it as it already is.
    image[eeprommap::SWITCH_FLAGS] = SWITCH_BYTE;
    image[eeprommap::MAIN_SERIES] = 16;
    image[eeprommap::SECONDARY_SERIES] = 0;
    // Gains take two bytes each and cells count from 1, so cell 5 is at index 4, byte 8 of the
    // table. The calibration row for cell 5 depends on this value.
    protocol::writeU16(&image[eeprommap::CELL_GAINS + 2 * 4], 4100);
    protocol::writeU16(&image[eeprommap::CURRENT_FACTOR], 1003);
    // Corrections take one byte per sensor: index 4 is sensor 5, the one the sensor row
    // calibrates.
    image[eeprommap::TEMPERATURE_CORRECTIONS + 4] = 2;
    // Must not be zero, or the row that clears the offset would pass without any write.
    image[eeprommap::CURRENT_OFFSET_HIGH] = 0x01;
    // Delay 0 in bits 2 to 7, with both bits below it set. Writing 63 gives 63 << 2 = 0xFC, and
    // with the two kept bits 0xFF. The row for a forgotten write also relies on the delay reading
    // 0 here.
    image[DELAY_BYTE] = 0x03;
    image[PACKED_BYTE] = 0xE7;
    return image;
}

// Applied to the first image by withChange(), the result gives back the second one in full. The
// parameter file row uses this to expect the whole file on the board.
Bytes differences(const bulkwrite::Image& from, const bulkwrite::Image& to) {
    Bytes change;
    for (int offset = 0; offset < protocol::EEPROM_SIZE; ++offset) {
        if (from[offset] != to[offset])
            change.insert(offset, to[offset]);
    }
    return change;
}

// Works on a copy. With an empty change it returns the image as it is, which is how the tests
// state that nothing was written.
QByteArray withChange(const bulkwrite::Image& image, const Bytes& change) {
    QByteArray bytes(reinterpret_cast<const char*>(image.data()), protocol::EEPROM_SIZE);
    for (auto it = change.cbegin(); it != change.cend(); ++it)
        bytes[it.key()] = static_cast<char>(it.value());
    return bytes;
}

// The coefficient a calibration printed, at the offset it printed, little end first.
Bytes printedCoefficient(const QString& line, int bytes) {
    // Text that is not a JSON object parses to an empty one, and both numbers then read as 0.
    const QJsonObject result = QJsonDocument::fromJson(line.toUtf8()).object();
    const int offset = result["eepromOffset"].toInt();
    const int coefficient = result["coefficientAfter"].toInt();
    Bytes change;
    // A coefficient of 4113 (0x1011) in two bytes gives 0x11 at the offset and 0x10 right after
    // it.
    for (int i = 0; i < bytes; ++i)
        change.insert(offset + i, static_cast<uint8_t>(coefficient >> (8 * i)));
    return change;
}

// The line is compared as text, so the order of the keys and the lack of spaces matter. Each arg()
// call fills the lowest markers still open, so the calls have to follow the numbers %1 to %6.
// `state` is what the board holds, which differs from `asked` when a write is not kept.
QString switchLine(const char* name, int bit, const QString& asked, const QString& state, uint8_t byte) {
    return QStringLiteral(
               R"({"asAsked":%1,"asked":"%2","bit":%3,"state":"%4","switch":"%5","switchByte":%6})")
        .arg(asked == state ? "true" : "false", asked)
        .arg(bit)
        .arg(state, QLatin1String(name))
        .arg(byte);
}

// Expects the other seven bits of the byte unchanged. From 0xF5, charge-mos off gives 0xF4 and
// prints 244; discharge-mos on gives 0xF7 and prints 247; charge-mos on stays at 0xF5, yet a write
// is still expected as request 3.
Write switchBit(const char* name, int bit, bool on) {
    const auto byte = static_cast<uint8_t>(on ? SWITCH_BYTE | (1u << bit) : SWITCH_BYTE & ~(1u << bit));
    const char* state = on ? "on" : "off";
    return {{"switch", name, state},
            {{eeprommap::SWITCH_FLAGS, byte}},
            WRITE_AFTER_BLOCK_READ,
            switchLine(name, bit, state, state, byte)};
}

// The command carries the new state itself, so nothing is read beforehand and no EEPROM byte may
// change. The printed object has no bit or switchByte, unlike that of switchBit().
Write functionSwitch(Function which, bool on) {
    const char* name = which == Function::Heating ? "heating" : "balancing";
    const char* state = on ? "on" : "off";
    return {{"switch", name, state},
            {},
            WRITE_AFTER_BARRIER,
            QStringLiteral(R"({"asAsked":true,"asked":"%1","state":"%1","switch":"%2"})")
                .arg(QLatin1String(state), QLatin1String(name)),
            0,
            which,
            on};
}

// `printed` is the value as JSON text, so a string brings its own quotes: "\"400uS\"" for a
// choice, but plain 63 for a number.
Write setField(const QString& key, const QString& value, const Bytes& change, int firstWriteRequest,
               const QString& printed) {
    return {{"set", key, value}, change, firstWriteRequest, QStringLiteral("{\"%1\":%2}").arg(key, printed)};
}

// The change is the coefficient printed, of so many bytes, unless it is known beforehand.
Write calibration(const QStringList& arguments, int coefficientBytes, const Bytes& change = {}) {
    // Leaves `printed` empty, because the last line holds readings. The test then takes the
    // expected bytes from that line, unless the count is 0 and the change is given here.
    return {QStringList{"calibrate"} + arguments, change, WRITE_AFTER_READ_CYCLE, {}, coefficientBytes};
}

// For a write at request 3, dropping needs the rules n=3, n=4 and n=5: one reply left through
// would let the run succeed. The late case needs a single rule on the write itself.
QStringList faultsOnTheWrite(RunBefore run, int request) {
    if (run == RunBefore::RepliesLate)
        return {QStringLiteral("late:n=%1,ms=3500").arg(request)};
    QStringList faults;
    for (int writing = request; writing < request + 3; ++writing)
        faults << QStringLiteral("drop:n=%1").arg(writing);
    return faults;
}

// A rule that does not parse is a mistake in the test, so it ends the whole program instead of
// failing one row.
FaultRule parsed(const QString& text) {
    FaultRule rule;
    QString error;
    if (!FaultRule::parse(text, &rule, &error))
        qFatal("%s", qPrintable(error));
    return rule;
}

// A request that changes the board: an EEPROM write, a firmware frame, or heating or balancing
// switched rather than asked for.
bool changesTheBoard(const QByteArray& request) {
    // The command code is the third byte of a frame, so the request must hold at least three
    // bytes.
    const auto command = static_cast<uint8_t>(request.at(2));
    // One command both asks for the state and sets it. Only the first byte after the header tells
    // them apart, so the command code alone would count a harmless query as a write.
    if (command == CMD_HEAT_SWITCH || command == CMD_BALANCE_SWITCH)
        return static_cast<uint8_t>(request.at(protocol::HEADER_SIZE)) != protocol::SWITCH_QUERY;
    return command == CMD_WRITE_EEPROM || command == CMD_ID_WRITE_OTA_TOTAL ||
           command == CMD_ID_WRITE_OTA_DATA;
}

} // namespace

// Lets the data tables hold these types in their columns. The macro specializes a template of Qt
// and has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Write)
Q_DECLARE_METATYPE(RunBefore)

class CliWrite : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void boardEndsWithExactlyTheChangeAsked_data();
    void boardEndsWithExactlyTheChangeAsked();
    void writeTheBoardDoesNotKeepFails_data();
    void writeTheBoardDoesNotKeepFails();
    void readOnlySendsNoWrite_data();
    void readOnlySendsNoWrite();
    void usageErrorSendsNothing_data();
    void usageErrorSendsNothing();

private:
    void addWriteRows(const char* name, const Write& write);
    CliRun run(const QStringList& arguments);
    // Runs `version` to its end: every request of the runs before it has been served then.
    bool readAfterwards();
    // Reads the model directly, not over the port, so the check adds no request to the list.
    QByteArray eeprom() const { return imagebytes::imageOf(board->model()); }

    QTemporaryDir folder;
    bulkwrite::Image start{};
    QString parameterFile;
    QString firmwareFile;
    // A new board for each row: fault rules, request numbers and switched states do not carry over
    // to the next one.
    std::unique_ptr<PtyBoard> board;
    // Filled in the order served and emptied after each row. In a row with two runs it holds the
    // requests of both.
    QByteArrayList requests;
    // What a run of `version` alone sends.
    QByteArrayList versionRequests;
};

void CliWrite::initTestCase() {
    QVERIFY(QFileInfo(cliPath()).isExecutable());
    QVERIFY(folder.isValid());
    // Nothing stored (no ReadOnly, no port) and the backups of write-eeprom in the test's folder.
    qputenv("XDG_CONFIG_HOME", folder.filePath("config").toLocal8Bit());
    qputenv("XDG_DATA_HOME", folder.filePath("data").toLocal8Bit());
    start = boardImage();
    parameterFile = folder.filePath("file.eeprom");
    QVERIFY(EepromFile::save(parameterFile, imagebytes::randomImage(FILE_SEED).data()));
    firmwareFile = folder.filePath("firmware.bin");
    QFile firmware(firmwareFile);
    QVERIFY(firmware.open(QIODevice::WriteOnly));
    firmware.write(imagebytes::pattern(1000, 29, 7));
    // Closed here so that the bytes are in the file before another process reads it.
    firmware.close();

    // QtTest calls init() and cleanup() around the test functions but not around this one, so they
    // are called by hand. The requests have to be copied before cleanup() empties the list.
    init();
    QCOMPARE(run({"version"}).exitCode, 0);
    versionRequests = requests;
    cleanup();
}

// The image is loaded and the signal connected before the port opens, so the first request already
// meets the right bytes and is recorded.
void CliWrite::init() {
    board = std::make_unique<PtyBoard>(BOARD_SEED);
    board->model().loadImage(start.data());
    board->model().holdSteady(STEADY_MA);
    connect(board.get(), &PtyBoard::served, this,
            [this](int, const QByteArray& request) { requests.append(request); });
    QVERIFY(board->open());
}

// The board goes first, so that it can add nothing to the list once that is emptied.
void CliWrite::cleanup() {
    board.reset();
    requests.clear();
}

// The port option stands before the command, and so does --read-only when a test puts it at the
// head of the arguments.
CliRun CliWrite::run(const QStringList& arguments) {
    return runCli(QStringList{"--port", board->portName()} + arguments);
}

bool CliWrite::readAfterwards() {
    return run({"version"}).exitCode == 0;
}

// Each write as the first run on the board, and as the run right after one that gave up on its
// write, which the board took: its replies dropped, or still on their way.
void CliWrite::addWriteRows(const char* name, const Write& write) {
    QTest::addRow("%s", name) << write << RunBefore::None;
    QTest::addRow("%s, after a run whose replies were dropped", name) << write << RunBefore::RepliesDropped;
    QTest::addRow("%s, after a run answered too late", name) << write << RunBefore::RepliesLate;
}

void CliWrite::boardEndsWithExactlyTheChangeAsked_data() {
    QTest::addColumn<Write>("write");
    QTest::addColumn<RunBefore>("runBefore");
    addWriteRows("charge MOS on", switchBit("charge-mos", 0, true));
    addWriteRows("charge MOS off", switchBit("charge-mos", 0, false));
    addWriteRows("discharge MOS on", switchBit("discharge-mos", 1, true));
    addWriteRows("discharge MOS off", switchBit("discharge-mos", 1, false));
    addWriteRows("pre-charge on", switchBit("pre-charge", 2, true));
    addWriteRows("pre-charge off", switchBit("pre-charge", 2, false));
    addWriteRows("pre-discharge on", switchBit("pre-discharge", 3, true));
    addWriteRows("pre-discharge off", switchBit("pre-discharge", 3, false));
    // The simulated board starts with heating off and balancing on.
    addWriteRows("heating on", functionSwitch(Function::Heating, true));
    // Heating is switched on and balancing off because each is the opposite of the starting state:
    // the other direction would pass even if the board took nothing.
    addWriteRows("balancing off", functionSwitch(Function::Balancing, false));
    addWriteRows(
        "delay beside two bits of another",
        setField("cell_overvoltage_delay_s", "63", {{DELAY_BYTE, 0xFF}}, WRITE_AFTER_BLOCK_READ, "63"));
    addWriteRows("packed choice between the bits of others",
                 setField("ti_short_circuit_delay", "400uS", {{PACKED_BYTE, 0xFF}}, WRITE_AFTER_BLOCK_READ,
                          "\"400uS\""));
    // -32768 is 0x8000, stored low byte first as 0x00 and 0x80. The field fills both of its bytes,
    // so it is written without a read.
    addWriteRows("signed field at its lowest",
                 setField("current_offset", "-32768",
                          {{eeprommap::CURRENT_OFFSET, 0x00}, {eeprommap::CURRENT_OFFSET_HIGH, 0x80}},
                          WRITE_AFTER_BARRIER, "-32768"));
    // The two bytes after the text must become 0: the random bytes of the old content may not stay
    // behind the shorter one.
    addWriteRows("text shorter than its area", setField("serial_number", "KV9Z",
                                                        {{SERIAL_NUMBER, 4},
                                                         {SERIAL_NUMBER + 1, 'K'},
                                                         {SERIAL_NUMBER + 2, 'V'},
                                                         {SERIAL_NUMBER + 3, '9'},
                                                         {SERIAL_NUMBER + 4, 'Z'},
                                                         {SERIAL_NUMBER + 5, 0},
                                                         {SERIAL_NUMBER + 6, 0}},
                                                        WRITE_AFTER_BARRIER, "\"KV9Z\""));
    // (2107 - 1980) * 512 + 12 * 32 + 31
    addWriteRows("last date", setField("production_date", "2107-12-31",
                                       {{PRODUCTION_DATE, 0x9F}, {PRODUCTION_DATE + 1, 0xFF}},
                                       WRITE_AFTER_BARRIER, "\"2107-12-31\""));
    addWriteRows("parameter file", {{"write-eeprom", parameterFile},
                                    differences(start, imagebytes::randomImage(FILE_SEED)),
                                    WRITE_AFTER_BACKUP,
                                    "written and verified"});
    addWriteRows("calibrate a cell", calibration({"cell", "5", "3300"}, 2));
    addWriteRows("calibrate a sensor", calibration({"temp", "5", "27"}, 1));
    addWriteRows("calibrate the current", calibration({"current", "5500"}, 2));
    addWriteRows("clear the current offset",
                 calibration({"clear-offset"}, 0, {{eeprommap::CURRENT_OFFSET_HIGH, 0}}));
}

void CliWrite::boardEndsWithExactlyTheChangeAsked() {
    QFETCH(Write, write);
    QFETCH(RunBefore, runBefore);
    // Taken before any run, since a run that gave up may already have switched the board.
    const bool heating = board->model().isHeating();
    const bool balancing = board->model().isBalancing();
    if (runBefore != RunBefore::None) {
        for (const QString& fault : faultsOnTheWrite(runBefore, write.firstWriteRequest))
            board->addFault(parsed(fault));
        const CliRun gaveUp = run(write.arguments);
        QCOMPARE(gaveUp.exitCode, 1);
        QVERIFY2(gaveUp.err.endsWith("kelvane-cli: no reply from the board\n"), qPrintable(gaveUp.err));
        // Guards the access below, which would go past the end if the run had stopped before its
        // write.
        QVERIFY(requests.size() >= write.firstWriteRequest);
        // Proves that the fault hit the write. If a command comes to send more or fewer requests
        // ahead of it, this fails and the WRITE_AFTER_ constant needs changing.
        QVERIFY2(changesTheBoard(requests.at(write.firstWriteRequest - 1)),
                 requests.at(write.firstWriteRequest - 1).toHex().constData());
    }

    // The same command again on the same board. In the late case, replies to the first run can
    // still arrive while this one starts.
    const CliRun done = run(write.arguments);

    QVERIFY2(done.exitCode == 0, qPrintable(done.err));
    // With no output the index is -1, and value() then gives an empty string instead of failing.
    const QString last = done.outLines().value(done.outLines().size() - 1);
    if (!write.printed.isEmpty())
        QCOMPARE(last, write.printed);
    // Replaces the empty change in this row's own copy, so the next line checks that the board
    // holds the very coefficient the command reported and that no other byte moved.
    if (write.printedCoefficientBytes > 0)
        write.change = printedCoefficient(last, write.printedCoefficientBytes);
    QCOMPARE(eeprom().toHex(), withChange(start, write.change).toHex());
    // Only the function named by the row may differ from the state before the runs.
    QCOMPARE(board->model().isHeating(), write.function == Function::Heating ? write.functionOn : heating);
    QCOMPARE(board->model().isBalancing(),
             write.function == Function::Balancing ? write.functionOn : balancing);
}

// The board acknowledges the write and keeps what it had: the command prints what it holds and fails.
void CliWrite::writeTheBoardDoesNotKeepFails_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("reason");
    // The board acknowledges but stays at 0xF5, so the line reports off, byte 245 and asAsked
    // false.
    QTest::newRow("switch bit") << QStringList{"switch", "pre-discharge", "on"}
                                << switchLine("pre-discharge", 3, "on", "off", SWITCH_BYTE)
                                << "kelvane-cli: the board kept pre-discharge off\n";
    QTest::newRow("field") << QStringList{"set", "cell_overvoltage_delay_s", "63"}
                           << "{\"cell_overvoltage_delay_s\":0}"
                           << "kelvane-cli: the board holds cell_overvoltage_delay_s 0, not 63\n";
}

void CliWrite::writeTheBoardDoesNotKeepFails() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, printed);
    QFETCH(QString, reason);
    // Added before the run, so that the rule is in place when the write arrives.
    board->addFault(parsed("forget-write"));

    const CliRun forgotten = run(arguments);

    QCOMPARE(forgotten.exitCode, 1);
    QCOMPARE(forgotten.out, printed + "\n");
    QCOMPARE(forgotten.err, reason);
    QCOMPARE(eeprom().toHex(), withChange(start, {}).toHex());
}

void CliWrite::readOnlySendsNoWrite_data() {
    QTest::addColumn<QStringList>("arguments");
    // Some of these bits are on already; the command is refused all the same.
    for (const char* name : {"charge-mos", "discharge-mos", "pre-charge", "pre-discharge", "heating"})
        QTest::addRow("switch %s on", name) << QStringList{"switch", name, "on"};
    QTest::newRow("switch balancing off") << QStringList{"switch", "balancing", "off"};
    QTest::newRow("set") << QStringList{"set", "ti_short_circuit_delay", "400uS"};
    QTest::newRow("write-eeprom") << QStringList{"write-eeprom", parameterFile};
    QTest::newRow("calibrate cell") << QStringList{"calibrate", "cell", "5", "3300"};
    QTest::newRow("calibrate temp") << QStringList{"calibrate", "temp", "5", "27"};
    QTest::newRow("calibrate current") << QStringList{"calibrate", "current", "5500"};
    QTest::newRow("calibrate clear-offset") << QStringList{"calibrate", "clear-offset"};
    // Sends firmware frames instead of EEPROM writes, which is why changesTheBoard() knows those
    // commands too.
    QTest::newRow("upgrade") << QStringList{"upgrade", firmwareFile};
}

void CliWrite::readOnlySendsNoWrite() {
    QFETCH(QStringList, arguments);
    const bool heating = board->model().isHeating();
    const bool balancing = board->model().isBalancing();

    const CliRun refused = run(QStringList{"--read-only"} + arguments);

    QCOMPARE(refused.exitCode, 1);
    QVERIFY2(refused.err.endsWith(READ_ONLY_REFUSAL), qPrintable(refused.err));
    QVERIFY(readAfterwards());
    // Reads are allowed in this mode, so the list need not be empty; it just may not hold a
    // request that changes something.
    for (const QByteArray& request : requests)
        QVERIFY2(!changesTheBoard(request), request.toHex().constData());
    QCOMPARE(eeprom().toHex(), withChange(start, {}).toHex());
    QCOMPARE(board->model().isHeating(), heating);
    QCOMPARE(board->model().isBalancing(), balancing);
}

void CliWrite::usageErrorSendsNothing_data() {
    QTest::addColumn<QStringList>("arguments");
    // Compared as the beginning of the message after the program name, so some rows give only its
    // first words.
    QTest::addColumn<QString>("message");
    const QString names = "(charge-mos, discharge-mos, pre-charge, pre-discharge, heating or balancing)";
    QTest::newRow("switch without a state")
        << QStringList{"switch", "heating"} << "usage: switch NAME on|off";
    QTest::newRow("unknown switch") << QStringList{"switch", "fan", "on"}
                                    << "unknown switch \"fan\" " + names;
    // Both arguments are wrong: the name is reported, not the state.
    QTest::newRow("unknown switch and no state")
        << QStringList{"switch", "mos", "up"} << "unknown switch \"mos\" " + names;
    QTest::newRow("switch up") << QStringList{"switch", "charge-mos", "up"}
                               << "a switch goes on or off, not \"up\"";
    QTest::newRow("switch 1") << QStringList{"switch", "heating", "1"}
                              << "a switch goes on or off, not \"1\"";
    QTest::newRow("set without a value") << QStringList{"set", "current_offset"} << "usage: set KEY VALUE";
    QTest::newRow("unknown key") << QStringList{"set", "switch_flags", "5"}
                                 << "unknown parameter \"switch_flags\" (kelvane-cli params prints the keys)";
    // The usage error comes before the read-only refusal, so the exit code is 2 and not 1.
    QTest::newRow("unknown key, read-only")
        << QStringList{"--read-only", "set", "nope", "5"}
        << "unknown parameter \"nope\" (kelvane-cli params prints the keys)";
    QTest::newRow("delay beyond six bits")
        << QStringList{"set", "cell_overvoltage_delay_s", "64"}
        << "cell_overvoltage_delay_s takes an integer from 0 to 63, not \"64\"";
    QTest::newRow("negative delay") << QStringList{"set", "cell_overvoltage_delay_s", "-1"}
                                    << "cell_overvoltage_delay_s takes an integer from 0 to 63, not \"-1\"";
    QTest::newRow("signed below its width")
        << QStringList{"set", "current_offset", "-32769"}
        << "current_offset takes an integer from -32768 to 32767, not \"-32769\"";
    QTest::newRow("unsigned beyond its width")
        << QStringList{"set", "design_capacity_mah", "4294967296"}
        << "design_capacity_mah takes an integer from 0 to 4294967295, not \"4294967296\"";
    QTest::newRow("fraction") << QStringList{"set", "main_series", "15.5"}
                              << "main_series takes an integer from 0 to 255, not \"15.5\"";
    QTest::newRow("no choice of its list")
        << QStringList{"set", "ti_short_circuit_delay", "300uS"}
        << "ti_short_circuit_delay takes one of 70uS, 100uS, 200uS, 400uS, not \"300uS\"";
    // 3 is the stored index of 400uS, but only the names are accepted.
    QTest::newRow("choice by its index")
        << QStringList{"set", "ti_short_circuit_delay", "3"} << "ti_short_circuit_delay takes one of";
    // The year is stored as an offset from 1980 in seven bits, so the range ends at 1980 + 127 =
    // 2107.
    QTest::newRow("date before the first")
        << QStringList{"set", "production_date", "1979-12-31"}
        << "production_date takes a date from 1980-01-01 to 2107-12-31 (yyyy-MM-dd), not \"1979-12-31\"";
    QTest::newRow("date after the last") << QStringList{"set", "production_date", "2108-01-01"}
                                         << "production_date takes a date from 1980-01-01 to 2107-12-31";
    // 2024 is a leap year, but its February still ends on the 29th.
    QTest::newRow("no date") << QStringList{"set", "production_date", "2024-02-30"}
                             << "production_date takes a date";
    QTest::newRow("text longer than its area")
        << QStringList{"set", "serial_number", "KV00001"}
        << "serial_number takes at most 6 printable ASCII characters, not \"KV00001\"";
    QTest::newRow("text with a control character")
        << QStringList{"set", "serial_number", "KV\x1b[0m"}
        << "serial_number takes at most 6 printable ASCII characters, not \"KV\\u001b[0m\"";
    // Seven characters fit the area of 15, so it is the last letter that is refused.
    QTest::newRow("text beyond ASCII") << QStringList{"set", "manufacturer", "Kelvané"}
                                       << "manufacturer takes at most 15 printable ASCII characters";
}

void CliWrite::usageErrorSendsNothing() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);

    const CliRun refused = run(arguments);

    // Usage errors exit with 2, while a refusal or a failure on the board exits with 1.
    QCOMPARE(refused.exitCode, 2);
    QVERIFY2(refused.err.startsWith("kelvane-cli: " + message), qPrintable(refused.err));
    QCOMPARE(refused.err.count('\n'), 1);
    QCOMPARE(refused.out, QString());
    QVERIFY(readAfterwards());
    // The list must equal that of `version` run alone, so the refused command did not send even
    // the barrier. This holds only after readAfterwards().
    QCOMPARE(requests, versionRequests);
    QCOMPARE(eeprom().toHex(), withChange(start, {}).toHex());
}

QTEST_GUILESS_MAIN(CliWrite)
#include "tst_cli_write.moc"
