// bench-upgrade: what the firmware upgrade and the traffic log cost. Prints plain lines:
//  - a 256 KiB image uploaded to kelvane-board-sim paced at 115200 baud, through the link and the
//    same transfer steps the window and kelvane-cli take, as a ratio of the time its bytes (every
//    request and every reply) need on the wire at 10 bits per byte; next to it the ratio a bare
//    client reaches (write, block until the whole reply is in, write the next) against the same
//    paced simulator, which shows what the simulator's pacing itself adds;
//  - the console's cost per appended line with the view holding its 20,000 lines.

#include "bench/bench_arguments.h"
#include "link/serial_port_manager.h"
#include "link/serial_transport.h"
#include "session/board_session.h"
#include "session/firmware_job.h"
#include "sim/board_process.h"
#include "upgrade/traffic_log.h"
#include "upgrade/transfer_steps.h"
#include "upgrade/upgrade_page_view.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRandomGenerator>
#include <QTextBrowser>
#include <algorithm>
#include <cstdio>

namespace {

// Both clients address the same simulated board, and the console frame carries this address as
// well.
constexpr uint8_t ADDR = protocol::DEFAULT_ADDRESS;
constexpr int BAUD = 115200;
constexpr int BITS_PER_BYTE = 10;
constexpr int IMAGE_SIZE = 256 * 1024;
constexpr int REPLY_WAIT_MS = 2000;
constexpr int APPENDED_LINES = 5000;
constexpr int DEFAULT_UPLOADS = 3;

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

struct Upload {
    bool ok = false;
    double ms = 0;
    qint64 bytes = 0; // both directions
};

double wireMs(qint64 bytes) {
    // The product is a 64-bit integer until 1000.0 turns it into a double, so the division by BAUD
    // keeps its fraction. For example, 11,520 bytes make 115,200 bits, which gives 1000 ms.
    return bytes * BITS_PER_BYTE * 1000.0 / BAUD;
}

firmware::Image randomImage() {
    QByteArray bytes(IMAGE_SIZE, '\0');
    // The fixed seed gives the same image on each run, so timings can be compared. fillRange()
    // counts 32-bit words, here 262,144 / 4 = 65,536, so IMAGE_SIZE has to stay a multiple of 4.
    QRandomGenerator generator(7);
    generator.fillRange(reinterpret_cast<quint32*>(bytes.data()), IMAGE_SIZE / 4);
    return firmware::Image(bytes);
}

// The two replies are judged by different functions, so the command byte decides. Anything other
// than the announcement's command is taken as a packet's reply.
firmware::Step nextStep(uint8_t cmd, const uint8_t* frame, const firmware::Image& image) {
    return cmd == CMD_ID_WRITE_OTA_TOTAL ? firmware::afterAnnouncementReply(frame, image)
                                         : firmware::afterPacketReply(frame, image);
}

// Runs the transfer as a job of the session under an event loop, and counts the bytes from the
// side through two signal connections.
Upload managedUpload(BoardSession& session, const firmware::Image& image) {
    SerialPortManager& link = session.link();
    Upload run;
    // Owns both counting connections. It is declared after run and so destroyed before it, which
    // means that no lambda can write to run once it is gone.
    QObject context;
    QObject::connect(&link.transport(), &Transport::readyRead, &context, [&] {
        // readAll() takes the bytes out of the transport, so after counting the same chunk has to
        // be handed on to ReceiveData(), or the link would miss it.
        const QByteArray chunk = link.transport().readAll();
        run.bytes += chunk.size();
        link.ReceiveData(chunk);
    });
    QObject::connect(&link, &SerialPortManager::SendDataEvent, &context,
                     [&](const QByteArray& frame) { run.bytes += frame.size(); });
    FirmwareJob transfer(image);
    QEventLoop loop;
    // This is the only way out of loop.exec() here, which has no time limit of its own. Whether
    // the job succeeded is then read from its result.
    QObject::connect(&transfer, &BoardJob::finished, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    session.start(transfer);
    loop.exec();
    run.ms = clock.nsecsElapsed() / 1e6;
    run.ok = transfer.result().ok();
    return run;
}

// Reads one whole reply frame; empty when none came in time.
QByteArray readReply(QSerialPort& port) {
    // The size test comes first, so reply[3], the length byte, is read only once a whole header is
    // in. The cast keeps lengths above 127 positive where char is signed. REPLY_WAIT_MS limits
    // each wait for more bytes, not the whole reply.
    QByteArray reply;
    while (reply.size() < protocol::HEADER_SIZE ||
           reply.size() < static_cast<uint8_t>(reply[3]) + protocol::FRAME_OVERHEAD) {
        if (!port.waitForReadyRead(REPLY_WAIT_MS))
            return {};
        reply += port.readAll();
    }
    return reply;
}

// Keeps one request under way at a time, using blocking calls on the port and no event loop. A
// reply that does not come leaves ok false, and reportUpload() then ignores the time.
Upload bareUpload(QSerialPort& port, const firmware::Image& image) {
    Upload run;
    QElapsedTimer clock;
    clock.start();
    // Declared before builder, whose connection writes to it by reference, so that it outlives the
    // connection.
    QByteArray request;
    SerialPortManager builder; // its queue only builds the announcement's bytes
    QObject::connect(&builder, &SerialPortManager::SendDataEvent,
                     [&](const QByteArray& frame) { request = frame; });
    // Queue first, then time out: the second call makes the builder emit the announcement, which
    // the lambda stores in request before the loop writes it.
    firmware::queueAnnouncement(builder, ADDR, image);
    builder.OnReplyTimeout(); // the port is closed: this only reports the head as written
    for (;;) {
        port.write(request);
        port.flush();
        const QByteArray reply = readReply(port);
        if (reply.isEmpty())
            return run;
        // Counted only once the whole reply is in, so both directions of an exchange are added
        // together.
        run.bytes += request.size() + reply.size();
        const auto* frame = reinterpret_cast<const uint8_t*>(reply.constData());
        const firmware::Step step = nextStep(frame[2], frame, image);
        // Any step but SendPacket ends the upload, and only Finished counts as success.
        if (step.kind != firmware::Step::SendPacket) {
            run.ok = step.kind == firmware::Step::Finished;
            break;
        }
        // A data frame's payload is the packet's number in two bytes, followed by the packet's own
        // bytes.
        QByteArray data(2, '\0');
        protocol::writeU16(reinterpret_cast<uint8_t*>(data.data()), step.packet.number);
        request = protocol::buildFrame(ADDR, CMD_ID_WRITE_OTA_DATA, data + step.packet.bytes);
    }
    run.ms = clock.nsecsElapsed() / 1e6;
    return run;
}

QSerialPort& serialPortOf(SerialPortManager& link) {
    // The cast is unchecked: it holds only for a link whose transport is a SerialTransport.
    return static_cast<SerialTransport&>(link.transport()).serialPort();
}

void reportUpload(const char* what, const Upload& run) {
    if (!run.ok) {
        std::printf("%s: FAILED\n", what);
        return;
    }
    // A ratio of 1 means the line was never idle. With 24,000 ms on the wire and 24,600 ms
    // measured, it prints 1.025.
    std::printf("%s: %lld bytes, wire time %.0f ms, upload %.0f ms, ratio %.3f\n", what, run.bytes,
                wireMs(run.bytes), run.ms, run.ms / wireMs(run.bytes));
}

void reportUploads(int count) {
    const firmware::Image image = randomImage();
    std::printf("256 KiB image, %d packets, paced at %d baud (goal: ratio <= 1.05)\n", image.packetCount(),
                BAUD);
    for (int i = 0; i < count; ++i) {
        // Each round gets a new simulator and session, so no upload starts from what the one
        // before left. The session is declared second and therefore goes first, while the
        // simulator still runs.
        BoardProcess sim({"--pace"});
        BoardSession session;
        if (!sim.start() || !session.link().openPort(sim.portPath(), SerialParameters())) {
            std::printf("simulated board: FAILED %s\n", qPrintable(sim.error()));
            return;
        }
        reportUpload("upload through the link", managedUpload(session, image));
    }
    BoardProcess sim({"--pace"});
    SerialPortManager link;
    if (sim.start() && link.openPort(sim.portPath(), SerialParameters()))
        reportUpload("bare client against the same paced simulator", bareUpload(serialPortOf(link), image));
}

void reportConsole() {
    UpgradePageView view;
    view.enableLog();
    const QByteArray frame = protocol::buildFrame(ADDR, CMD_ID_WRITE_OTA_DATA, QByteArray(66, '\x5A'));
    // Fills the view to its limit before the clock starts, so the timed lines are appended to a
    // full log and not to a short, cheaper one.
    for (int i = 0; i < trafficlog::MAX_LINES; ++i)
        view.logTraffic(trafficlog::Direction::Sent, frame);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < APPENDED_LINES; ++i)
        view.logTraffic(trafficlog::Direction::Sent, frame);
    // Nanoseconds to microseconds, then per line: 250 ms for 5,000 lines gives 50 us.
    const double perLineUs = clock.nsecsElapsed() / 1000.0 / APPENDED_LINES;
    std::printf("console: %.1f us per appended line (a %d-byte frame) with %d lines in the view (%d kept)\n",
                perLineUs, frame.size(), trafficlog::MAX_LINES,
                view.findChild<QTextBrowser*>(QStringLiteral("textBrowser"))->document()->blockCount());
}

} // namespace

int main(int argc, char* argv[]) {
    // Has to be set before QApplication is constructed, which picks the platform then. The bench
    // thus needs no display, while a platform chosen by the caller is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    const QStringList arguments =
        benchArguments(argc, argv, "Times firmware uploads to the simulated board and the console.",
                       {{"UPLOADS", "How many uploads to time, at least 1 (3 when omitted)."}});
    bool valid = true;
    // valid stays true when the default is used. "abc" fails in toInt(), while "0" converts and is
    // refused by the range check.
    const int uploads = arguments.isEmpty() ? DEFAULT_UPLOADS : arguments.first().toInt(&valid);
    if (!valid || uploads < 1) {
        std::fprintf(stderr, "bench-upgrade: UPLOADS must be a whole number of at least 1\n");
        return EXIT_FAILURE;
    }
    QApplication app(argc, argv);
    qInstallMessageHandler(discard);
    reportUploads(uploads);
    reportConsole();
    return 0;
}
