// kelvane-board-sim: the simulated battery management board on a pseudo-terminal. Prints the
// port to open as the first line on stdout and serves until SIGINT or SIGTERM.

#include "diagnostics/snapshot_file.h"
#include "link/protocol.h"
#include "sim/pty_board.h"
#include "upgrade/firmware_checks.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QSaveFile>
#include <QSocketNotifier>
#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <unistd.h>

namespace {

// Index 0 is the read end that main watches from the event loop, index 1 the write end used by the
// signal handler. Both are -1 until installSignalPipe has run.
int signalPipe[2] = {-1, -1};

// Runs in signal context, where Qt calls are not allowed but write() is. So it just passes one
// byte on, and the quitting itself happens in the event loop.
void onSignal(int) {
    const char byte = 1;
    // The result can be ignored: if the pipe is full, the bytes already in it make the read end
    // readable, which is all that main waits for.
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe[1], &byte, 1);
}

// On false, errno is still that of the failing call, and main prints it with perror.
bool installSignalPipe() {
    // Non-blocking, so that the handler cannot hang on a full pipe; close-on-exec, so that no
    // child program inherits the descriptors.
    if (pipe2(signalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return false;
    struct sigaction action {};
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    // System calls that the kernel can restart go on after the signal instead of failing with
    // EINTR.
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

// The command line after parsing. The initial values are the defaults that count, because
// parseOptions assigns most fields only when the option was really given.
struct Options {
    QList<uint8_t> addresses{protocol::DEFAULT_ADDRESS};
    uint32_t seed = 1;
    uint8_t otaStatus = 0;
    QString eepromFile;
    QString eepromOut;
    QString snapshotFile;
    QList<FaultRule> faults;
    bool paced = false;
    bool verbose = false;
    // A flag of its own, because 0 mA is a valid steady current and cannot stand for "not given".
    bool steady = false;
    int steadyMa = 0;
    double cellResistanceMohm = PackSimulation::DEFAULT_CELL_RESISTANCE_MOHM;
    int weakCell = 0; // from 1; 0 for none
    double weakCellMohm = 0;
    // In milliamperes, while the command line takes amperes; 0 leaves the load steps off.
    double loadStepsMa = 0;
};

// The error texts in parsePack spell out these two limits as 1000, so a change here needs one
// there too.
constexpr double MAX_RESISTANCE_MOHM = 1000;
constexpr double MAX_LOAD_SWING_A = 1000;

// Returns false in every case, so that a parser can set the message and fail in one return
// statement.
bool reject(QString* error, const char* reason) {
    *error = QLatin1String(reason);
    return false;
}

// Reads hex after a 0x prefix and decimal otherwise, so "0x1E" gives 30 and "010" gives 10, not
// octal 8. max is inclusive. *value is written even on failure, so callers must check the result
// before they use it.
bool parseNumber(const QString& text, uint max, uint* value) {
    bool ok = false;
    const bool hex = text.startsWith("0x", Qt::CaseInsensitive);
    *value = hex ? text.mid(2).toUInt(&ok, 16) : text.toUInt(&ok, 10);
    return ok && *value <= max;
}

// A comma-separated list of distinct bus addresses.
bool parseAddresses(const QString& text, QList<uint8_t>* addresses) {
    // The list comes in holding the default address; without this, given addresses would be added
    // to it.
    addresses->clear();
    for (const QString& item : text.split(QLatin1Char(','))) {
        // The limit of 0xFF is checked before the casts, since 0x116 cut to a byte would pass as
        // 0x16. An empty item, as in "0x16,,0x17", fails as a number, so success means at least
        // one address.
        uint value = 0;
        if (!parseNumber(item.trimmed(), 0xFF, &value) ||
            !protocol::isValidAddress(static_cast<uint8_t>(value)) ||
            addresses->contains(static_cast<uint8_t>(value)))
            return false;
        addresses->append(static_cast<uint8_t>(value));
    }
    return true;
}

// A number above 0 and at most max.
bool parsePositive(const QString& text, double max, double* value) {
    bool ok = false;
    *value = text.toDouble(&ok);
    return ok && *value > 0 && *value <= max;
}

// Handles the options on the pack's electrical behaviour for parseOptions. An option that is
// absent leaves its default untouched.
bool parsePack(const QCommandLineParser& parser, Options* options, QString* error) {
    if (parser.isSet("cell-resistance") &&
        !parsePositive(parser.value("cell-resistance"), MAX_RESISTANCE_MOHM, &options->cellResistanceMohm))
        return reject(error, "--cell-resistance takes milliohms above 0, at most 1000");
    if (parser.isSet("weak-cell")) {
        const QStringList parts = parser.value("weak-cell").split(QLatin1Char(':'));
        uint cell = 0;
        // Cells count from 1 on the command line, and 0 means "none" in Options, so a 0 that
        // parseNumber lets through is refused here. "3:2.5" gives cell 3 with 2.5 milliohms.
        if (parts.size() != 2 || !parseNumber(parts[0], eeprom::MAX_CELLS, &cell) || cell == 0 ||
            !parsePositive(parts[1], MAX_RESISTANCE_MOHM, &options->weakCellMohm))
            return reject(error,
                          "--weak-cell takes N:MOHM, a cell 1 to 32 and milliohms above 0, at most 1000");
        options->weakCell = static_cast<int>(cell);
    }
    double swingA = 0;
    if (parser.isSet("load-steps")) {
        if (!parsePositive(parser.value("load-steps"), MAX_LOAD_SWING_A, &swingA))
            return reject(error, "--load-steps takes amperes above 0, at most 1000");
        // From amperes to milliamperes: 20 becomes 20000, which makes steps of 5000 to 10000 mA on
        // either side of zero.
        options->loadStepsMa = swingA * 1000;
    }
    return true;
}

// Stops at the first bad option with its message in error. Options may be half filled by then, so
// the caller must not use them after false.
bool parseOptions(const QCommandLineParser& parser, Options* options, QString* error) {
    uint value = 0;
    if (parser.isSet("address") && !parseAddresses(parser.value("address"), &options->addresses))
        return reject(error, "--address takes distinct addresses 0x16 to 0x1E, separated by commas");
    if (parser.isSet("seed")) {
        if (!parseNumber(parser.value("seed"), 0xFFFFFFFFu, &value))
            return reject(error, "--seed must be an unsigned number");
        options->seed = value;
    }
    if (parser.isSet("ota-status")) {
        if (!parseNumber(parser.value("ota-status"), 0xFF, &value))
            return reject(error, "--ota-status must be 0 to 255");
        options->otaStatus = static_cast<uint8_t>(value);
    }
    // values() returns each occurrence of the repeatable option, and the rules keep that order.
    // FaultRule::parse gets error directly to report a bad rule.
    for (const QString& text : parser.values("fault")) {
        FaultRule rule;
        if (!FaultRule::parse(text, &rule, error))
            return false;
        options->faults.append(rule);
    }
    if (parser.isSet("steady")) {
        bool ok = false;
        // toInt rather than parseNumber, because a discharging current is negative.
        options->steadyMa = parser.value("steady").toInt(&ok);
        if (!ok)
            return reject(error, "--steady must be a current in mA");
        options->steady = true;
    }
    if (!parsePack(parser, options, error))
        return false;
    // These three options have no default value, so an empty string means "not given" in the
    // checks below and in main.
    options->eepromFile = parser.value("eeprom");
    options->eepromOut = parser.value("eeprom-out");
    // The file holds one memory image, and main saves that of board.model() without an index, so
    // several boards are refused.
    if (!options->eepromOut.isEmpty() && options->addresses.size() > 1)
        return reject(error, "--eeprom-out keeps the EEPROM of a single board");
    options->snapshotFile = parser.value("snapshot");
    if (!options->snapshotFile.isEmpty() && options->addresses.size() > 1)
        return reject(error, "--snapshot serves a single board");
    if (!options->snapshotFile.isEmpty() && !options->eepromFile.isEmpty())
        return reject(error, "--snapshot brings the board's parameters; it does not go with --eeprom");
    options->paced = parser.isSet("pace");
    options->verbose = parser.isSet("verbose");
    return true;
}

// Entries with a value name take an argument; the others, such as pace, are plain flags. The
// default values given here show up in the help, but isSet() ignores them, so they have to be kept
// equal to the initial values in Options.
void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription("Simulated battery management board on a pseudo-terminal.");
    parser.addHelpOption();
    parser.addOptions({
        {"address",
         "Bus address of the board, hex (0x16) or decimal. Several, separated by commas, are as many "
         "boards on the one line, each answering its own address with a pack and parameters (serial "
         "number, series count) of its own.",
         "address", "0x16"},
        {"eeprom", "Parameter EEPROM to start from (1024 hex digits), for every board.", "file"},
        {"eeprom-out",
         "Keep the parameter EEPROM in this file (1024 hex digits), written at start and after every "
         "EEPROM write request.",
         "file"},
        {"snapshot",
         "Serve the board of a support snapshot (kelvane-cli snapshot): its parameters (writes change "
         "the simulator's copy, not the file), its version, and the replies of its recorded read "
         "cycles in turn, the first again after the last, in place of the simulated pack's.",
         "file"},
        {"seed", "Seed of the random numbers.", "n", "1"},
        {"pace", "Deliver every byte at the baud rate the other end has set."},
        {"fault",
         "Fault to commit: NAME[:p=0.25|:n=5][,ms=1500] with NAME one of drop, corrupt, split, "
         "glue, noise, delay, retry-only, silent, hangup, repeat (the reply twice in one write), "
         "late (answered past the host's reply timer, 1300 ms unless ms is given, every later "
         "reply waiting behind it), forget-write (an EEPROM write acknowledged but not stored), "
         "first-bad-sum (the first reply to each command code with a wrong checksum), "
         "and for the firmware transfer ota-again (the packet asked for "
         "again), ota-beyond (a packet past the last asked for), ota-refuse (refused with "
         "status=N, 1 unless given; a packet reply then names next packet 0) and ota-refuse-next "
         "(refused, the packet reply naming the next packet). Repeatable.",
         "fault"},
        {"steady",
         "Hold the pack still for calibration: a constant current of mA (negative discharging) "
         "and measurements without noise.",
         "mA"},
        {"cell-resistance", "Internal resistance of every cell in milliohms.", "MOHM", "0.8"},
        {"weak-cell", "One cell (1 to 32) with an internal resistance of its own, in milliohms.", "N:MOHM"},
        {"load-steps",
         "Instead of the slow sine, a load that steps every 10 to 40 s, alternately above and below "
         "zero by a quarter to half of AMPS.",
         "AMPS"},
        {"ota-status", "Status the firmware announcement gets (0 accepts).", "n", "0"},
        {"verbose", "Log every request and reply to stderr."},
    });
}

// Has the parameters of PtyBoard::served, so it can be connected as it is. A "-" marks a request
// that got no reply. The temporaries behind the printed pointers live until fprintf returns.
void logExchange(int number, const QByteArray& request, const QByteArray& reply, const QStringList& faults) {
    std::fprintf(stderr, "#%d rx %s tx %s%s\n", number, request.toHex().constData(),
                 reply.isEmpty() ? "-" : reply.toHex().constData(),
                 faults.isEmpty() ? "" : qPrintable(" [" + faults.join(',') + "]"));
}

// What the EEPROM holds, for whoever checks what reached the board.
bool saveEeprom(const QString& path, const uint8_t* memory) {
    // QSaveFile writes to a temporary file and puts it in place on commit, so a reader finds
    // either the old content or the complete new one.
    QSaveFile file(path);
    const QByteArray digits =
        QByteArray(reinterpret_cast<const char*>(memory), protocol::EEPROM_SIZE).toHex();
    // commit() is reached only after a complete write; on an earlier failure the previous file
    // stays.
    return file.open(QIODevice::WriteOnly) && file.write(digits) == digits.size() && file.commit();
}

// The board that answered a request: the one at the request's address.
const BoardModel& boardAt(PtyBoard& board, const QByteArray& request) {
    // The search ends only at a match, so the request must be addressed to one of the boards. Byte
    // 1 of a request is the address, byte 2 the command code.
    int index = 0;
    while (board.model(index).address() != static_cast<uint8_t>(request[1]))
        ++index;
    return board.model(index);
}

// Says on stderr what the board holds after a firmware transfer it accepted.
void reportFirmware(const BoardModel& model, const QByteArray& request, const QByteArray& reply) {
    constexpr int DATA = protocol::HEADER_SIZE;
    // The size is tested before the three data bytes are read below, as a reply may be empty or
    // shorter.
    const bool packetReply =
        static_cast<uint8_t>(request[2]) == CMD_ID_WRITE_OTA_DATA && reply.size() >= DATA + 3;
    // The first data byte is the status and the next two name the next packet. A refusal or a
    // request for a further packet has a nonzero byte here and prints nothing.
    if (!packetReply || reply[DATA] != 0 || reply[DATA + 1] != 0 || reply[DATA + 2] != 0)
        return;
    const QByteArray& image = model.firmwareReceiver().lastImage();
    std::fprintf(stderr, "firmware received: %d bytes, CRC-8 0x%02X, sum 0x%04X\n", image.size(),
                 firmware::crc8(image), firmware::additiveSum(image));
}

// Every board gets the options that set a board up; false when the EEPROM file or the snapshot
// cannot be loaded.
bool setUpBoards(PtyBoard& board, const Options& options, QString* error) {
    // Loaded once, before any board is touched. parseOptions has made sure that there is a single
    // board when a snapshot is given.
    BoardRecord snapshot;
    if (!options.snapshotFile.isEmpty() && !snapshotfile::load(options.snapshotFile, &snapshot, error))
        return false;
    for (int index = 0; index < board.boardCount(); ++index) {
        BoardModel& model = board.model(index);
        model.setFirmwareStatus(options.otaStatus);
        if (options.steady)
            model.holdSteady(options.steadyMa);
        // The common resistance goes to all cells first and the weak cell's value over it; the
        // other way round the weak cell would be lost. The index there is one less because the
        // option counts from 1.
        for (int cell = 0; cell < eeprom::MAX_CELLS; ++cell)
            model.setCellResistance(cell, options.cellResistanceMohm);
        if (options.weakCell > 0)
            model.setCellResistance(options.weakCell - 1, options.weakCellMohm);
        if (options.loadStepsMa > 0)
            model.setLoadSteps(options.loadStepsMa);
        if (!options.eepromFile.isEmpty() && !model.loadEeprom(options.eepromFile, error))
            return false;
        if (!options.snapshotFile.isEmpty())
            model.serveSnapshot(snapshot);
    }
    return true;
}

} // namespace

// Exit status 2 stands for bad options or for files that cannot be loaded or first written, 1 for
// a failure of the signal setup or the terminal. After a signal, quit() makes exec() return 0.
int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    // Does not return for --help or an unknown option: Qt prints its text and exits.
    parser.process(app);

    Options options;
    QString error;
    if (!parseOptions(parser, &options, &error)) {
        std::fprintf(stderr, "kelvane-board-sim: %s\n", qPrintable(error));
        return 2;
    }
    // A signal that arrives during the setup below leaves its byte in the pipe, so the event loop
    // quits as soon as it starts.
    if (!installSignalPipe()) {
        std::perror("kelvane-board-sim: signals");
        return 1;
    }

    PtyBoard board(options.seed);
    // Must come before setUpBoards, which goes through the boards that exist by then.
    board.serveAddresses(options.addresses);
    if (!setUpBoards(board, options, &error)) {
        std::fprintf(stderr, "kelvane-board-sim: cannot load %s\n", qPrintable(error));
        return 2;
    }
    for (const FaultRule& rule : options.faults)
        board.addFault(rule);
    if (!options.eepromOut.isEmpty()) {
        // The first save also shows that the path can be written, before any port name is printed.
        if (!saveEeprom(options.eepromOut, board.model().eeprom())) {
            std::fprintf(stderr, "kelvane-board-sim: cannot write %s\n", qPrintable(options.eepromOut));
            return 2;
        }
        // The lambda holds references to locals of main, which outlive the event loop. It takes
        // just the first two arguments of the signal, which Qt permits.
        QObject::connect(&board, &PtyBoard::served, [&board, &options](int, const QByteArray& request) {
            if (static_cast<uint8_t>(request.at(2)) == CMD_WRITE_EEPROM)
                saveEeprom(options.eepromOut, board.model().eeprom());
        });
    }
    board.setPaced(options.paced);
    // Several boards may share the line, so the model to report on is looked up from each request.
    QObject::connect(&board, &PtyBoard::served,
                     [&board](int, const QByteArray& request, const QByteArray& reply, const QStringList&) {
                         reportFirmware(boardAt(board, request), request, reply);
                     });
    if (options.verbose) {
        QObject::connect(&board, &PtyBoard::served, &logExchange);
        QObject::connect(&board, &PtyBoard::lateRepliesSent,
                         [] { std::fprintf(stderr, "sent late reply\n"); });
    }
    // Opened last, so that the first request already meets the faults, pacing and connections set
    // up above.
    if (!board.open(&error)) {
        std::fprintf(stderr, "kelvane-board-sim: %s\n", qPrintable(error));
        return 1;
    }

    // The byte is never read from the pipe, as the first activation already ends the loop.
    QSocketNotifier stopRequest(signalPipe[0], QSocketNotifier::Read);
    QObject::connect(&stopRequest, &QSocketNotifier::activated, &app, &QCoreApplication::quit);

    std::printf("%s\n", qPrintable(board.portName()));
    // stdout is fully buffered when it goes to a pipe; without the flush, a program waiting for
    // the port name would get nothing while exec() runs.
    std::fflush(stdout);
    return app.exec();
}
