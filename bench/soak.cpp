// soak: read cycles, as the window runs them, against the simulated board with line faults mixed
// in. Every reply the link hands on is checked against what the board says it sent for the
// request in flight, and the EEPROM blocks of every completed cycle against the board's memory.
// A stall (an answer later than a batch's three timeouts) leaves replies owed into the next batch;
// every so often the port is closed and a new link opens it, as a new run of a program would, while
// such replies may still be on their way. Prints the figures; exits non-zero on any wrong value or
// hang.

#include "bench/process_memory.h"
#include "link/serial_port_manager.h"
#include "params/eeprom_map.h"
#include "session/board_session.h"
#include "session/read_cycle_job.h"
#include "sim/pty_board.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

// A cycle that has not ended after this long is a hang: three timeouts take three seconds.
constexpr int HANG_MS = 30000;

struct Figures {
    int cycles = 0;
    int runs = 0;
    int failedBatches = 0;
    int hangs = 0;
    int wrongReplies = 0;
    int wrongBlocks = 0;
    int repliesChecked = 0;
    long rssAt100Kb = 0;
    long rssAtEndKb = 0;
};

// What the board answered to the request now in flight, every time it was written.
class ReplyLedger {
public:
    void requestWritten(const QByteArray& request) {
        if (request != inFlight)
            answers.clear();
        inFlight = request;
    }
    void served(const QByteArray& request, const QByteArray& reply) {
        if (request == inFlight && !reply.isEmpty())
            answers.append(reply.mid(protocol::HEADER_SIZE, static_cast<uint8_t>(reply.at(3))));
    }
    bool answered(uint8_t cmd, const QByteArray& data) const {
        if (inFlight.size() < protocol::HEADER_SIZE || static_cast<uint8_t>(inFlight.at(2)) != cmd)
            return false;
        return answers.contains(data);
    }
    void clear() {
        inFlight.clear();
        answers.clear();
    }

private:
    QByteArray inFlight;
    QByteArrayList answers;
};

class Soak {
public:
    Soak(PtyBoard& board, int cyclesPerRun) : board(board), cyclesPerRun(cyclesPerRun) {
        QObject::connect(&board, &PtyBoard::served,
                         [this](int, const QByteArray& request, const QByteArray& reply, const QStringList&) {
                             ledger.served(request, reply);
                         });
    }

    Figures run(int cycles) {
        for (int cycle = 1; cycle <= cycles; ++cycle) {
            if ((cycle - 1) % cyclesPerRun == 0 && !startRun())
                break;
            runCycle();
            if (cycle == 100)
                figures.rssAt100Kb = statusKb("VmRSS");
        }
        figures.rssAtEndKb = statusKb("VmRSS");
        return figures;
    }

private:
    // A new session on the port, as a program started anew would open it.
    bool startRun() {
        session = std::make_unique<BoardSession>();
        SerialPortManager& link = session->link();
        QObject::connect(&link.transport(), &Transport::readyRead, &link,
                         &SerialPortManager::receiveFromPort);
        QObject::connect(&link, &SerialPortManager::SendDataEvent,
                         [this](const QByteArray& frame) { ledger.requestWritten(frame); });
        QObject::connect(&link, &SerialPortManager::callback, [this](const Reply& reply) { check(reply); });
        ++figures.runs;
        if (link.openPort(board.portName(), SerialParameters()))
            return true;
        std::fprintf(stderr, "soak: cannot open %s\n", qPrintable(board.portName()));
        return false;
    }

    void check(const Reply& reply) {
        const QByteArray data = reply.payload();
        ++figures.repliesChecked;
        if (!ledger.answered(reply.command, data)) {
            ++figures.wrongReplies;
            std::fprintf(stderr, "cycle %d: reply %s to %02x is not the board's answer\n", figures.cycles + 1,
                         data.toHex().constData(), reply.command);
        }
    }

    void runCycle() {
        ReadCycleJob cycle;
        QEventLoop loop;
        QObject::connect(&cycle, &BoardJob::finished, &loop, &QEventLoop::quit);
        QTimer watchdog;
        watchdog.setSingleShot(true);
        QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
            ++figures.hangs;
            session->cancel();
        });
        watchdog.start(HANG_MS);
        session->start(cycle);
        loop.exec();
        ledger.clear();
        ++figures.cycles;
        if (!cycle.result().ok()) {
            ++figures.failedBatches;
            return;
        }
        checkBlocks();
    }

    void checkBlocks() {
        for (uint16_t offset : eeprommap::READ_CYCLE_BLOCKS) {
            const uint8_t* host = session->image().bytes() + offset;
            const uint8_t* own = board.model().eeprom() + offset;
            if (!std::equal(host, host + protocol::EEPROM_BLOCK_SIZE, own)) {
                ++figures.wrongBlocks;
                std::fprintf(stderr, "cycle %d: EEPROM block at %d differs from the board's\n",
                             figures.cycles, offset);
            }
        }
    }

    PtyBoard& board;
    const int cyclesPerRun;
    std::unique_ptr<BoardSession> session;
    ReplyLedger ledger;
    Figures figures;
};

struct FaultRate {
    const char* option;
    const char* fault;
    const char* defaultProbability;
    int ms; // -1: the fault's own timing
};

// Faults that cost a reply timeout are rare; the free ones are common. A stall answers past the
// three timeouts of a batch.
constexpr FaultRate FAULT_RATES[] = {
    {"drop", "drop", "0.0006", -1}, {"corrupt", "corrupt", "0.0006", -1}, {"late", "late", "0.0006", -1},
    {"glue", "glue", "0.0006", -1}, {"stall", "late", "0.0002", 3500},    {"repeat", "repeat", "0.01", -1},
    {"split", "split", "0.02", -1}, {"noise", "noise", "0.02", -1},
};

bool addFaults(const QCommandLineParser& parser, PtyBoard& board) {
    for (const FaultRate& rate : FAULT_RATES) {
        FaultRule rule;
        QString error;
        QString text = QStringLiteral("%1:p=%2").arg(QLatin1String(rate.fault), parser.value(rate.option));
        if (rate.ms >= 0)
            text += QStringLiteral(",ms=%1").arg(rate.ms);
        if (!FaultRule::parse(text, &rule, &error)) {
            std::fprintf(stderr, "soak: %s\n", qPrintable(error));
            return false;
        }
        board.addFault(rule);
    }
    return true;
}

void addOptions(QCommandLineParser& parser) {
    parser.setApplicationDescription("Read cycles against the simulated board with line faults.");
    parser.addHelpOption();
    parser.addOption({"cycles", "Number of read cycles.", "n", "10000"});
    parser.addOption({"seed", "Seed of the board and its faults.", "n", "1"});
    parser.addOption(
        {"cycles-per-run", "Read cycles before the port is opened anew by a new link.", "n", "50"});
    for (const FaultRate& rate : FAULT_RATES)
        parser.addOption({rate.option,
                          QStringLiteral("Probability of the %1 fault per request.").arg(rate.option), "p",
                          QLatin1String(rate.defaultProbability)});
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    addOptions(parser);
    parser.process(app);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});

    PtyBoard board(parser.value("seed").toUInt());
    QString error;
    if (!addFaults(parser, board) || !board.open(&error)) {
        std::fprintf(stderr, "soak: %s\n", qPrintable(error));
        return 2;
    }
    QElapsedTimer clock;
    clock.start();
    const int cycles = parser.value("cycles").toInt();
    const Figures f = Soak(board, std::max(1, parser.value("cycles-per-run").toInt())).run(cycles);
    if (f.cycles < cycles)
        return 2;
    std::printf("cycles %d in %d runs, requests %d, replies checked %d, failed batches %d, hangs %d, wrong "
                "replies %d, wrong EEPROM blocks %d, resident memory at cycle 100 %ld kB, at the end %ld kB, "
                "%.1f s\n",
                f.cycles, f.runs, board.requestCount(), f.repliesChecked, f.failedBatches, f.hangs,
                f.wrongReplies, f.wrongBlocks, f.rssAt100Kb, f.rssAtEndKb, clock.elapsed() / 1000.0);
    return f.wrongReplies + f.wrongBlocks + f.hangs == 0 ? 0 : 1;
}
