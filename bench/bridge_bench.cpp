// bench-bridge: the bridge's pace and cost, every board's state published to a mosquitto broker
// started for the run. Prints plain lines:
//  - one line of nine boards paced at 115200 baud, polled every second: a round's time against the
//    time its request and reply bytes need on the wire, and where the time beyond the wire's goes
//    (from one board's last reply to the next board's first request, between the requests of a
//    board, after the round's last reply), and the same of a bare client against such a line;
//  - four lines of four paced boards polled together: a round of all four against the round of the
//    slowest line polled alone;
//  - unpaced boards: the host's CPU per board cycle, publish included, polled every second; the
//    resident memory at round 100 and at the last round, rounds back to back.

#include "bench/cycle_requests.h"
#include "bench/process_memory.h"
#include "bridge/bridge.h"
#include "bridge/bus_poller.h"
#include "sim/board_process.h"
#include "sim/pty_board.h"
#include "support/broker_process.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int BAUD = 115200;
constexpr int BITS_PER_BYTE = 10;
constexpr uint8_t FIRST_ADDRESS = 0x16;
constexpr int BOARDS_ON_ONE_LINE = 9;
constexpr int LINES = 4;
constexpr int BOARDS_PER_LINE = 4;
constexpr int MEMORY_EARLY_ROUND = 100;
// A round that has not finished after this long is a hang.
constexpr int HANG_MS = 30000;

using Addresses = QList<uint8_t>;

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double worst(const QList<double>& values) {
    return values.isEmpty() ? 0 : *std::max_element(values.begin(), values.end());
}

qint64 processCpuNs() {
    timespec spent{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &spent);
    return qint64{spent.tv_sec} * 1000000000 + spent.tv_nsec;
}

Addresses firstAddresses(int count) {
    Addresses addresses;
    for (int i = 0; i < count; ++i)
        addresses << static_cast<uint8_t>(FIRST_ADDRESS + i);
    return addresses;
}

// A request a board read, with the bytes of the request and of its reply.
struct Exchange {
    qint64 atNs = 0;
    int bytes = 0;
    uint8_t address = 0;
};

// Simulated boards on one line, paced, served by a thread of their own as boards are by their own
// hardware: the pacing of their bytes does not wait for the bridge's event loop, nor the bridge for
// their timers.
class PacedLine {
public:
    PacedLine(const Addresses& addresses, const QElapsedTimer& clock) : clock(clock) {
        anchor.moveToThread(&thread);
        thread.start();
        inThread([this, addresses] {
            board = std::make_unique<PtyBoard>();
            board->serveAddresses(addresses);
            board->setPaced(true);
            QObject::connect(board.get(), &PtyBoard::served,
                             [this](int, const QByteArray& request, const QByteArray& reply) {
                                 record(request.size() + reply.size(), static_cast<uint8_t>(request.at(1)));
                             });
            opened = board->open();
        });
    }
    ~PacedLine() {
        inThread([this] { board.reset(); });
        thread.quit();
        thread.wait();
    }
    PacedLine(const PacedLine&) = delete;
    PacedLine& operator=(const PacedLine&) = delete;

    bool isOpen() const { return opened; }
    QString portName() const { return board->portName(); }
    QList<Exchange> exchanges() const {
        QMutexLocker lock(&mutex);
        return served;
    }

private:
    template <typename Work> void inThread(Work work) {
        QMetaObject::invokeMethod(&anchor, work, Qt::BlockingQueuedConnection);
    }
    void record(int bytes, uint8_t address) {
        const qint64 atNs = clock.nsecsElapsed();
        QMutexLocker lock(&mutex);
        served.append({atNs, bytes, address});
    }

    const QElapsedTimer& clock;
    QThread thread;
    QObject anchor;
    std::unique_ptr<PtyBoard> board;
    bool opened = false;
    mutable QMutex mutex;
    QList<Exchange> served;
};

double wireNs(qint64 bytes) {
    return bytes * BITS_PER_BYTE * 1e9 / BAUD;
}

// From the first request a board read to the poller's roundFinished, with the bytes of the round's
// requests and replies. The time beyond the wire's is split by where it is spent: between one
// board's last reply and the next board's first request, between two requests of one board, and
// after the round's last reply.
struct Round {
    qint64 startNs = 0;
    qint64 endNs = 0;
    qint64 bytes = 0;
    double betweenBoardsNs = 0;
    int boardChanges = 0;
    double withinBoardsNs = 0;
    int exchanges = 0;
    double tailNs = 0;

    double ms() const { return (endNs - startNs) / 1e6; }
    double wireMs() const { return wireNs(bytes) / 1e6; }

    // The next exchange of the round: what the host took beyond the wire before it came.
    void add(const Exchange& previous, const Exchange& next) {
        const double spentNs = next.atNs - previous.atNs - wireNs(previous.bytes);
        if (next.address != previous.address) {
            betweenBoardsNs += spentNs;
            ++boardChanges;
        } else {
            withinBoardsNs += spentNs;
        }
        ++exchanges;
    }
};

// A round holds the exchanges after the round before finished; its last request is read before its
// reply is in, the next round's first after it finished.
QList<Round> roundsOf(const QList<Exchange>& exchanges, const QList<qint64>& finishedNs) {
    QList<Round> rounds;
    auto exchange = exchanges.begin();
    for (const qint64 endNs : finishedNs) {
        Round round;
        round.endNs = endNs;
        round.startNs = exchange != exchanges.end() && exchange->atNs <= endNs ? exchange->atNs : endNs;
        const Exchange* previous = nullptr;
        for (; exchange != exchanges.end() && exchange->atNs <= endNs; ++exchange) {
            round.bytes += exchange->bytes;
            if (previous)
                round.add(*previous, *exchange);
            previous = &*exchange;
        }
        if (previous)
            round.tailNs = endNs - previous->atNs - wireNs(previous->bytes);
        rounds << round;
    }
    return rounds;
}

QList<double> durations(const QList<Round>& rounds) {
    QList<double> ms;
    for (const Round& round : rounds)
        ms << round.ms();
    return ms;
}

// Medians over the rounds of the time beyond the wire's, by where it is spent.
void reportWhereTheTimeGoes(const char* who, const QList<Round>& rounds) {
    QList<double> between, perChange, within, perExchange, tail;
    for (const Round& round : rounds) {
        between << round.betweenBoardsNs / 1e6;
        perChange << round.betweenBoardsNs / 1e3 / std::max(1, round.boardChanges);
        within << round.withinBoardsNs / 1e6;
        perExchange << round.withinBoardsNs / 1e3 / std::max(1, round.exchanges - round.boardChanges);
        tail << round.tailNs / 1e6;
    }
    std::printf("%s, time beyond the wire's a round: between boards %.1f ms (%.0f us a change of board), "
                "within boards %.1f ms (%.0f us an exchange), after the last reply %.1f ms\n",
                who, median(between), median(perChange), median(within), median(perExchange), median(tail));
}

QList<double> ratiosToWireTime(const QList<Round>& rounds) {
    QList<double> ratios;
    for (const Round& round : rounds)
        ratios << round.ms() / round.wireMs();
    return ratios;
}

// The same exchanges without the bridge, against a line of its own: each board's read cycle in
// turn, every request written once the whole reply to the one before is in. When each round ended;
// nothing on a failure.
QList<qint64> bareRounds(const PacedLine& line, const Addresses& addresses, int rounds,
                         const QElapsedTimer& clock) {
    SerialPortManager link;
    if (!line.isOpen() || !link.openPort(line.portName(), SerialParameters()))
        return {};
    QSerialPort& port = serialPortOf(link);
    QList<qint64> finishedNs;
    for (int round = 0; round < rounds; ++round) {
        for (const uint8_t address : addresses) {
            for (const QByteArray& request : cycleRequests(address)) {
                if (bareExchange(port, request, HANG_MS).isEmpty())
                    return {};
            }
        }
        finishedNs << clock.nsecsElapsed();
    }
    return finishedNs;
}

struct Polling {
    int seconds = 1;
    int rounds = 1;
    // Called as each port finishes each round, numbered from 1.
    std::function<void(int port, int round)> afterRound;
};

struct Options {
    int pacedRounds = 10;
    int cpuRounds = 20;
    int memoryRounds = 10000;
};

class BridgeBench {
public:
    BridgeBench(const Options& options, int brokerPort) : options(options) {
        broker.port = brokerPort;
        broker.clientId = QStringLiteral("bench-bridge");
        clock.start();
    }

    void reportOneLine();
    void reportParallelLines();
    void reportCost();

private:
    QList<QList<qint64>> poll(const QList<PortConfig>& ports, const Polling& polling);
    QList<QList<Round>> pollPacedLines(const std::vector<std::unique_ptr<PacedLine>>& lines,
                                       int boardsPerLine);
    double slowestLineAlone();
    void reportBareClient();
    void reportCpu(const PortConfig& port);
    void reportMemory(const PortConfig& port);

    const Options options;
    BrokerConfig broker;
    QElapsedTimer clock;
};

PortConfig portOn(const QString& path, int line, const Addresses& addresses) {
    PortConfig port;
    port.section = QStringLiteral("line%1").arg(line + 1);
    port.path = path;
    port.addresses = addresses;
    return port;
}

// Each port's poller runs from its own start() until every port has finished the rounds. The times
// the rounds finished, port by port; nothing when a round hangs.
QList<QList<qint64>> BridgeBench::poll(const QList<PortConfig>& ports, const Polling& polling) {
    Bridge bridge(broker, ports, polling.seconds);
    QList<QList<qint64>> finished;
    std::vector<std::unique_ptr<BusPoller>> pollers;
    QEventLoop loop;
    QTimer watchdog;
    watchdog.setSingleShot(true);
    bool hung = false;
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] {
        hung = true;
        loop.quit();
    });
    int portsDone = 0;
    for (int i = 0; i < ports.size(); ++i) {
        finished.append(QList<qint64>());
        pollers.push_back(std::make_unique<BusPoller>(ports[i], bridge, polling.seconds));
        QObject::connect(pollers.back().get(), &BusPoller::roundFinished, &loop, [&, i] {
            if (finished[i].size() == polling.rounds)
                return;
            finished[i] << clock.nsecsElapsed();
            watchdog.start();
            if (polling.afterRound)
                polling.afterRound(i, finished[i].size());
            if (finished[i].size() == polling.rounds && ++portsDone == ports.size())
                loop.quit();
        });
    }
    watchdog.start(HANG_MS);
    for (const auto& poller : pollers)
        poller->start();
    loop.exec();
    return hung ? QList<QList<qint64>>() : finished;
}

// The lines polled together every second; per line its rounds, the first (which reads every
// board's parameters) left out. Nothing on a failure.
QList<QList<Round>> BridgeBench::pollPacedLines(const std::vector<std::unique_ptr<PacedLine>>& lines,
                                                int boardsPerLine) {
    QList<PortConfig> ports;
    for (const auto& line : lines) {
        if (!line->isOpen())
            return {};
        ports << portOn(line->portName(), ports.size(), firstAddresses(boardsPerLine));
    }
    const QList<QList<qint64>> finished = poll(ports, {1, options.pacedRounds + 1, {}});
    QList<QList<Round>> rounds;
    for (int i = 0; i < finished.size(); ++i)
        rounds << roundsOf(lines[i]->exchanges(), finished[i]).mid(1);
    return rounds;
}

void BridgeBench::reportOneLine() {
    std::vector<std::unique_ptr<PacedLine>> lines;
    lines.push_back(std::make_unique<PacedLine>(firstAddresses(BOARDS_ON_ONE_LINE), clock));
    const QList<QList<Round>> polled = pollPacedLines(lines, BOARDS_ON_ONE_LINE);
    if (polled.isEmpty()) {
        std::printf("one line of %d paced boards: FAILED\n", BOARDS_ON_ONE_LINE);
        return;
    }
    const QList<Round>& rounds = polled.front();
    const QList<double> ratios = ratiosToWireTime(rounds);
    std::printf("one line of %d boards paced at %d baud, polled every second: %lld bytes a round, wire "
                "time %.1f ms, round median %.1f ms, worst %.1f ms (%d rounds)\n",
                BOARDS_ON_ONE_LINE, BAUD, rounds.front().bytes, rounds.front().wireMs(),
                median(durations(rounds)), worst(durations(rounds)), rounds.size());
    std::printf("round time / wire time: median %.3f, worst %.3f (goal <= 1.05)\n", median(ratios),
                worst(ratios));
    reportWhereTheTimeGoes("the bridge", rounds);
    reportBareClient();
}

// What the paced line itself takes beyond the wire's time, without the bridge.
void BridgeBench::reportBareClient() {
    const PacedLine line(firstAddresses(BOARDS_ON_ONE_LINE), clock);
    const QList<qint64> finishedNs =
        bareRounds(line, firstAddresses(BOARDS_ON_ONE_LINE), options.pacedRounds + 1, clock);
    if (finishedNs.isEmpty()) {
        std::printf("bare client on a line of %d paced boards: FAILED\n", BOARDS_ON_ONE_LINE);
        return;
    }
    const QList<Round> rounds = roundsOf(line.exchanges(), finishedNs).mid(1);
    std::printf("bare client against the same paced line: round time / wire time median %.3f\n",
                median(ratiosToWireTime(rounds)));
    reportWhereTheTimeGoes("bare client", rounds);
}

// The largest of the lines' median rounds, each line polled on its own; 0 on a failure.
double BridgeBench::slowestLineAlone() {
    double slowest = 0;
    for (int i = 0; i < LINES; ++i) {
        std::vector<std::unique_ptr<PacedLine>> lines;
        lines.push_back(std::make_unique<PacedLine>(firstAddresses(BOARDS_PER_LINE), clock));
        const QList<QList<Round>> rounds = pollPacedLines(lines, BOARDS_PER_LINE);
        if (rounds.isEmpty())
            return 0;
        slowest = std::max(slowest, median(durations(rounds.front())));
    }
    return slowest;
}

void BridgeBench::reportParallelLines() {
    const double aloneMs = slowestLineAlone();
    std::vector<std::unique_ptr<PacedLine>> lines;
    for (int i = 0; i < LINES; ++i)
        lines.push_back(std::make_unique<PacedLine>(firstAddresses(BOARDS_PER_LINE), clock));
    const QList<QList<Round>> rounds =
        aloneMs > 0 ? pollPacedLines(lines, BOARDS_PER_LINE) : QList<QList<Round>>();
    if (rounds.isEmpty()) {
        std::printf("%d lines of %d paced boards: FAILED\n", LINES, BOARDS_PER_LINE);
        return;
    }
    QList<double> spans;
    QList<double> skews;
    for (int k = 0; k < rounds.front().size(); ++k) {
        qint64 firstStart = rounds[0][k].startNs, lastStart = firstStart, lastEnd = rounds[0][k].endNs;
        for (const QList<Round>& line : rounds) {
            firstStart = std::min(firstStart, line[k].startNs);
            lastStart = std::max(lastStart, line[k].startNs);
            lastEnd = std::max(lastEnd, line[k].endNs);
        }
        spans << (lastEnd - firstStart) / 1e6;
        skews << (lastStart - firstStart) / 1e6;
    }
    std::printf("%d lines of %d boards paced, polled every second: slowest line alone, round median %.1f "
                "ms; all together, round of all lines median %.1f ms (starts up to %.1f ms apart)\n",
                LINES, BOARDS_PER_LINE, aloneMs, median(spans), worst(skews));
    std::printf("round of all lines together / slowest line alone: median %.3f, worst %.3f (goal <= 1.1)\n",
                median(spans) / aloneMs, worst(spans) / aloneMs);
}

void BridgeBench::reportCost() {
    const Addresses addresses = firstAddresses(BOARDS_ON_ONE_LINE);
    QStringList list;
    for (const uint8_t address : addresses)
        list << QStringLiteral("0x%1").arg(address, 2, 16, QLatin1Char('0'));
    BoardProcess sim({QStringLiteral("--address"), list.join(QLatin1Char(','))});
    if (!sim.start()) {
        std::printf("unpaced boards: FAILED (%s)\n", qPrintable(sim.error()));
        return;
    }
    const PortConfig port = portOn(sim.portPath(), 0, addresses);
    reportCpu(port);
    reportMemory(port);
}

// Polled every second as the bridge is, so that the time between rounds counts as well. The
// simulator runs in a process of its own and the broker in another: neither is counted.
void BridgeBench::reportCpu(const PortConfig& port) {
    qint64 cpuAtStart = 0;
    qint64 cpuNs = 0;
    const auto measure = [&](int, int round) {
        if (round == 1)
            cpuAtStart = processCpuNs();
        else if (round == options.cpuRounds + 1)
            cpuNs = processCpuNs() - cpuAtStart;
    };
    if (poll({port}, {1, options.cpuRounds + 1, measure}).isEmpty()) {
        std::printf("host CPU per board cycle: FAILED\n");
        return;
    }
    const int cycles = options.cpuRounds * port.addresses.size();
    std::printf("host CPU per board cycle, state published, %d unpaced boards polled every second: %.1f us "
                "(%d cycles; goal <= 1000 us)\n",
                port.addresses.size(), cpuNs / 1e3 / cycles, cycles);
}

// A poll interval of 0 starts every round as soon as the one before finishes.
void BridgeBench::reportMemory(const PortConfig& port) {
    const int earlyRound = std::min(MEMORY_EARLY_ROUND, options.memoryRounds);
    long earlyKb = 0;
    qint64 startNs = 0;
    const auto measure = [&](int, int round) {
        if (round == 1)
            startNs = clock.nsecsElapsed();
        if (round == earlyRound)
            earlyKb = statusKb("VmRSS");
    };
    const QList<QList<qint64>> finished = poll({port}, {0, options.memoryRounds, measure});
    const long lastKb = statusKb("VmRSS");
    if (finished.isEmpty()) {
        std::printf("resident memory: FAILED\n");
        return;
    }
    const double roundMs =
        options.memoryRounds > 1 ? (finished.front().last() - startNs) / 1e6 / (options.memoryRounds - 1) : 0;
    std::printf("resident memory, %d unpaced boards, rounds back to back (%.2f ms a round): at round %d %ld "
                "kB, at round %d %ld kB\n",
                port.addresses.size(), roundMs, earlyRound, earlyKb, options.memoryRounds, lastKb);
}

int positive(const QCommandLineParser& parser, const QString& name) {
    const int value = parser.value(name).toInt();
    if (value < 1) {
        std::fprintf(stderr, "bench-bridge: --%s takes a whole number of at least 1\n", qPrintable(name));
        std::exit(EXIT_FAILURE);
    }
    return value;
}

Options parseOptions(const QCoreApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(
        "Times the bridge's rounds against simulated boards and a mosquitto broker it starts, and prints "
        "its CPU per board cycle and its resident memory.");
    parser.addHelpOption();
    parser.addOption({"paced-rounds", "Paced rounds to time per run, after the first.", "n", "10"});
    parser.addOption(
        {"cpu-rounds", "Rounds polled every second for the CPU figure, after the first.", "n", "20"});
    parser.addOption({"rounds", "Rounds back to back for the memory figure.", "n", "10000"});
    parser.process(app);
    Options options;
    options.pacedRounds = positive(parser, QStringLiteral("paced-rounds"));
    options.cpuRounds = positive(parser, QStringLiteral("cpu-rounds"));
    options.memoryRounds = positive(parser, QStringLiteral("rounds"));
    return options;
}

} // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    const Options options = parseOptions(app);
    qInstallMessageHandler(discard);
    // The run takes minutes: each figure shows as soon as it is measured, even through a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QTemporaryDir brokerFolder;
    BrokerProcess broker(brokerFolder.path());
    if (!broker.start()) {
        std::fprintf(stderr, "bench-bridge: cannot start /usr/sbin/mosquitto\n");
        return EXIT_FAILURE;
    }
    BridgeBench bench(options, broker.port());
    bench.reportOneLine();
    bench.reportParallelLines();
    bench.reportCost();
    return EXIT_SUCCESS;
}
