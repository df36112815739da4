// bench-link: what the link costs. Prints plain lines:
//  - the host's cost per reply (frame check, processing, callback), fed in-process;
//  - a 20-request read cycle against kelvane-board-sim with pacing off;
//  - the same cycle paced at 115200 baud, as a ratio of the time its bytes need on the wire,
//    next to the ratio a bare client reaches (write, wait for the whole reply, write the next)
//    against the same paced simulator, which shows what the simulator's pacing itself adds;
//  - the paced cycle that follows one stopped with a request on the line, whose answer is still
//    owed: it begins with a barrier exchange.

#include "bench/bench_arguments.h"
#include "bench/cycle_requests.h"
#include "link/serial_port_manager.h"
#include "monitor/read_cycle.h"
#include "sim/board_process.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

constexpr uint8_t ADDR = protocol::DEFAULT_ADDRESS;
constexpr int BAUD = 115200;
constexpr int BITS_PER_BYTE = 10;
constexpr int REPLY_WAIT_MS = 2000;

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

double median(QList<double> values) {
    std::sort(values.begin(), values.end());
    return values.isEmpty() ? 0 : values[values.size() / 2];
}

double microsecondsPerReply(int rounds) {
    QList<QByteArray> replies;
    for (const QByteArray& request : cycleRequests(ADDR))
        replies << replyTo(request);
    SerialPortManager link;
    volatile uint32_t seen = 0;
    QObject::connect(&link, &SerialPortManager::callback,
                     [&](const Reply& reply) { seen = seen + reply.command + reply.data()[0]; });
    qint64 nanoseconds = 0;
    for (int round = 0; round < rounds; ++round) {
        readcycle::queueRequests(link, ADDR);
        QElapsedTimer clock;
        clock.start();
        for (const QByteArray& reply : replies)
            link.ReceiveData(reply);
        nanoseconds += clock.nsecsElapsed();
    }
    return nanoseconds / 1000.0 / (double(rounds) * replies.size());
}

struct BatchRun {
    bool ok = false;
    double ms = 0;
    qint64 bytes = 0; // both directions
};

BatchRun managerCycle(SerialPortManager& link) {
    BatchRun run;
    QEventLoop loop;
    QObject context;
    QObject::connect(&link.transport(), &Transport::readyRead, &context, [&] {
        const QByteArray chunk = link.transport().readAll();
        run.bytes += chunk.size();
        link.ReceiveData(chunk);
    });
    QObject::connect(&link, &SerialPortManager::SendDataEvent, &context,
                     [&](const QByteArray& frame) { run.bytes += frame.size(); });
    QObject::connect(&link, &SerialPortManager::ReadEepromEvent, &context, [&] {
        run.ok = true;
        loop.quit();
    });
    QObject::connect(&link, &SerialPortManager::OpFailEvent, &context, [&] { loop.quit(); });
    readcycle::queueRequests(link, ADDR);
    QElapsedTimer clock;
    clock.start();
    link.StartSend();
    loop.exec();
    run.ms = clock.nsecsElapsed() / 1e6;
    link.StopSend();
    return run;
}

// A batch stopped while its request is on the line leaves the answer owed, so the next batch
// begins with a barrier.
BatchRun cycleAfterAnAbandonedOne(SerialPortManager& link) {
    link.ReadVersion(ADDR);
    link.StartSend();
    link.StopSend();
    return managerCycle(link);
}

// The port a manager built by default opens, for the bare client that talks on it without the link.
// The same exchanges without the link: write, block until the whole reply is in, go on.
BatchRun bareCycle(QSerialPort& port, const QList<QByteArray>& requests) {
    BatchRun run;
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& request : requests) {
        const QByteArray reply = bareExchange(port, request, REPLY_WAIT_MS);
        if (reply.isEmpty())
            return run;
        run.bytes += request.size() + reply.size();
    }
    run.ms = clock.nsecsElapsed() / 1e6;
    run.ok = true;
    return run;
}

using Cycle = std::function<BatchRun(SerialPortManager&)>;

QList<BatchRun> runCycles(const QStringList& simArguments, int count, const Cycle& cycle) {
    BoardProcess sim(simArguments);
    SerialPortManager link;
    QList<BatchRun> runs;
    if (!sim.start() || !link.openPort(sim.portPath(), SerialParameters()))
        return runs;
    cycle(link); // warm-up
    for (int i = 0; i < count; ++i) {
        runs << cycle(link);
        if (!runs.last().ok)
            return {};
    }
    return runs;
}

QList<double> ratiosToWireTime(const QList<BatchRun>& runs) {
    QList<double> ratios;
    for (const BatchRun& run : runs)
        ratios << run.ms / (run.bytes * BITS_PER_BYTE * 1000.0 / BAUD);
    return ratios;
}

QList<double> durations(const QList<BatchRun>& runs) {
    QList<double> ms;
    for (const BatchRun& run : runs)
        ms << run.ms;
    return ms;
}

void reportUnpaced(int count) {
    const QList<BatchRun> runs = runCycles({}, count, managerCycle);
    if (runs.isEmpty()) {
        std::printf("batch of %d requests, pacing off: FAILED\n", readcycle::REQUEST_COUNT);
        return;
    }
    const QList<double> ms = durations(runs);
    std::printf("batch of %d requests, pacing off: median %.2f ms, best %.2f ms, %.3f ms per exchange "
                "(%d batches of %lld bytes)\n",
                readcycle::REQUEST_COUNT, median(ms), *std::min_element(ms.begin(), ms.end()),
                median(ms) / readcycle::REQUEST_COUNT, count, runs.first().bytes);
}

void reportAfterFault(int count, double cleanMs) {
    const QList<BatchRun> runs = runCycles({"--pace"}, count, cycleAfterAnAbandonedOne);
    if (runs.isEmpty()) {
        std::printf("batch after an abandoned one, paced: FAILED\n");
        return;
    }
    const double ms = median(durations(runs));
    std::printf("paced batch after one stopped with its request on the line (barrier first): median %.2f ms, "
                "%.3f x the clean batch\n",
                ms, ms / cleanMs);
}

void reportPaced(int count) {
    const QList<QByteArray> requests = cycleRequests(ADDR);
    const QList<BatchRun> managed = runCycles({"--pace"}, count, managerCycle);
    const QList<BatchRun> bare = runCycles(
        {"--pace"}, count, [&](SerialPortManager& link) { return bareCycle(serialPortOf(link), requests); });
    if (managed.isEmpty() || bare.isEmpty()) {
        std::printf("batch of %d requests, paced at %d baud: FAILED\n", readcycle::REQUEST_COUNT, BAUD);
        return;
    }
    const QList<double> ratios = ratiosToWireTime(managed);
    const double wireMs = managed.first().bytes * BITS_PER_BYTE * 1000.0 / BAUD;
    std::printf(
        "batch of %d requests, paced at %d baud: %lld bytes, wire time %.2f ms, batch median %.2f ms\n",
        readcycle::REQUEST_COUNT, BAUD, managed.first().bytes, wireMs, median(ratios) * wireMs);
    std::printf("paced batch time / wire time: median %.3f, worst %.3f (goal <= 1.05)\n", median(ratios),
                *std::max_element(ratios.begin(), ratios.end()));
    std::printf("bare client against the same paced simulator: median %.3f\n",
                median(ratiosToWireTime(bare)));
    reportAfterFault(count, median(ratios) * wireMs);
}

} // namespace

int main(int argc, char* argv[]) {
    benchArguments(argc, argv,
                   "Prints the host's cost per reply and the link's pace against the simulated board.");
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(discard);
    std::printf("host cost per reply (frame check, processing, callback, log lines formatted): %.2f us\n",
                microsecondsPerReply(20000));
    reportUnpaced(50);
    reportPaced(10);
    return 0;
}
