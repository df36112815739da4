/*
 * Puts one or more simulated boards behind a pseudo-terminal and carries bytes between it and
 * them. open() sets up the terminal, then a socket notifier calls readRequests(), which hands the
 * bytes to the boards and passes their answers through serve() to the outgoing line. The
 * descriptors are the shared state: masterFd tells whether the board is open, and hangUp() may
 * close them in the middle of serving, so callers check again afterwards.
 */
#include "sim/pty_board.h"

#include "sim/bus_board.h"

#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <termios.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int READ_CHUNK = 4096;

// Reads errno, so it must directly follow the failed call. It returns false so that openTerminal()
// can report and leave in one statement.
bool fail(QString* error, const char* what) {
    *error = QStringLiteral("%1: %2").arg(QLatin1String(what), QString::fromLocal8Bit(strerror(errno)));
    return false;
}

// The board's EEPROM image is changed in a local copy and then loaded back into the model through
// loadImage().
std::unique_ptr<BoardEnd> busEnd(uint32_t busSeed, uint8_t address) {
    auto end = std::make_unique<BoardEnd>(busboard::seedFor(busSeed, address));
    uint8_t image[protocol::EEPROM_SIZE];
    std::copy_n(end->model().eeprom(), protocol::EEPROM_SIZE, image);
    busboard::personalise(address, image);
    end->model().loadImage(image);
    return end;
}

} // namespace

PtyBoard::PtyBoard(uint32_t seed, QObject* parent) : QObject(parent), seed(seed), line(this) {
    ends.push_back(std::make_unique<BoardEnd>(seed));
    connect(&line, &OutgoingLine::writeFailed, this, &PtyBoard::hangUp);
    // Clearing the flag while testing it gives one lateRepliesSent() per batch of late replies,
    // not one each time the line falls idle.
    connect(&line, &OutgoingLine::idle, this, [this] {
        if (std::exchange(lateReplyOnTheLine, false))
            emit lateRepliesSent();
    });
}

PtyBoard::~PtyBoard() {
    closeDescriptors();
}

// Replaces the boards, so faults added earlier and references obtained from model() are gone
// afterwards.
void PtyBoard::serveAddresses(const QList<uint8_t>& addresses) {
    ends.clear();
    for (uint8_t address : addresses) {
        ends.push_back(addresses.size() > 1 ? busEnd(seed, address) : std::make_unique<BoardEnd>(seed));
        ends.back()->model().setAddress(address);
    }
}

void PtyBoard::addFault(const FaultRule& rule) {
    for (const auto& end : ends)
        end->addFault(rule);
}

int PtyBoard::requestCount() const {
    int count = 0;
    for (const auto& end : ends)
        count += end->requestCount();
    return count;
}

bool PtyBoard::open(QString* error) {
    QString reason;
    // A failure can leave one or both descriptors open; closeDescriptors() copes with a
    // half-finished setup.
    if (!openTerminal(&reason)) {
        closeDescriptors();
        if (error)
            *error = reason;
        return false;
    }
    readable = new QSocketNotifier(masterFd, QSocketNotifier::Read, this);
    connect(readable, &QSocketNotifier::activated, this, &PtyBoard::readRequests);
    line.attach(masterFd, slaveFd);
    for (const auto& end : ends)
        end->startClock();
    return true;
}

bool PtyBoard::openTerminal(QString* error) {
    masterFd = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (masterFd < 0)
        return fail(error, "posix_openpt");
    if (grantpt(masterFd) != 0 || unlockpt(masterFd) != 0)
        return fail(error, "grantpt/unlockpt");
    // readRequests() reads until nothing is left, which would block forever on a blocking
    // descriptor.
    if (fcntl(masterFd, F_SETFL, fcntl(masterFd, F_GETFL) | O_NONBLOCK) != 0)
        return fail(error, "fcntl");
    char path[256] = {};
    if (ptsname_r(masterFd, path, sizeof path) != 0)
        return fail(error, "ptsname_r");
    slaveFd = ::open(path, O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (slaveFd < 0)
        return fail(error, "open slave");
    termios settings{};
    if (tcgetattr(slaveFd, &settings) != 0)
        return fail(error, "tcgetattr");
    // Raw mode keeps the terminal layer from echoing bytes or translating carriage returns and
    // line feeds, which would damage binary frames.
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    if (tcsetattr(slaveFd, TCSANOW, &settings) != 0)
        return fail(error, "tcsetattr");
    slavePath = QString::fromLocal8Bit(path);
    return true;
}

void PtyBoard::hangUp() {
    // A failed write and a failed read can both lead here; the second call does nothing, so
    // hungUpEvent() comes once per opening.
    if (!isOpen())
        return;
    closeDescriptors();
    emit hungUpEvent();
}

void PtyBoard::closeDescriptors() {
    line.detach();
    if (readable) {
        readable->setEnabled(false);
        // This can run inside the notifier's own activated signal, by way of readRequests(), so
        // the object must outlive the call.
        readable->deleteLater();
        readable = nullptr;
    }
    if (masterFd >= 0)
        ::close(masterFd);
    if (slaveFd >= 0)
        ::close(slaveFd);
    masterFd = -1;
    slaveFd = -1;
}

void PtyBoard::readRequests() {
    QByteArray bytes;
    char chunk[READ_CHUNK];
    for (;;) {
        const ssize_t n = ::read(masterFd, chunk, sizeof chunk);
        if (n > 0) {
            bytes.append(chunk, static_cast<int>(n));
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN)
            break;
        // End of file or an error on the master side: nobody can talk to us any more.
        hangUp();
        return;
    }
    for (const auto& end : ends) {
        for (const BoardEnd::Answer& answer : end->receive(bytes)) {
            serve(answer);
            // serve() may have hung up, and the remaining answers then have no line to go to.
            if (!isOpen())
                return;
        }
    }
}

void PtyBoard::serve(const BoardEnd::Answer& answer) {
    const FaultSelection& faults = answer.faults;
    const Exchange& exchange = answer.exchange;
    // Emitted before the hang-up fault acts, so listeners also hear of the request that caused it.
    emit served(answer.requestNumber, exchange.request, exchange.reply, faults.names());
    if (faults.has(Fault::Hangup)) {
        hangUp();
        return;
    }
    // ORed with the old value, so a prompt reply queued behind a late one doesn't clear the mark.
    lateReplyOnTheLine = lateReplyOnTheLine || faults.has(Fault::Late) || faults.has(Fault::Delay);
    line.send(answer.writes, exchange.request.size());
}
