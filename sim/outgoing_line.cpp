/*
 * Queues the board's writes and sends them to the terminal from the event loop. send() appends to
 * the queue and pump() works on its head: it fixes the start time, writes the bytes that are due,
 * and goes on until the queue is empty or it has to wait. Two things resume it: the timer, when
 * the next byte is not due yet, and the writable notifier, when the terminal is full. attach()
 * must come before send(), which otherwise drops its writes.
 */
#include "sim/outgoing_line.h"

#include <QSocketNotifier>
#include <cerrno>
#include <cmath>
#include <sys/timerfd.h>
#include <termios.h>
#include <unistd.h>

namespace {

constexpr double BITS_PER_BYTE = 10;

// termios names a speed by a code that need not equal the rate in baud, so the rate is looked up.
struct SpeedEntry {
    speed_t code;
    int baud;
};

constexpr SpeedEntry SPEEDS[] = {
    {B50, 50},           {B75, 75},           {B110, 110},         {B134, 134},         {B150, 150},
    {B200, 200},         {B300, 300},         {B600, 600},         {B1200, 1200},       {B1800, 1800},
    {B2400, 2400},       {B4800, 4800},       {B9600, 9600},       {B19200, 19200},     {B38400, 38400},
    {B57600, 57600},     {B115200, 115200},   {B230400, 230400},   {B460800, 460800},   {B500000, 500000},
    {B576000, 576000},   {B921600, 921600},   {B1000000, 1000000}, {B1152000, 1152000}, {B1500000, 1500000},
    {B2000000, 2000000}, {B2500000, 2500000}, {B3000000, 3000000}, {B3500000, 3500000}, {B4000000, 4000000},
};

} // namespace

OutgoingLine::OutgoingLine(QObject* parent) : QObject(parent) {
    wakeFd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    wake = new QSocketNotifier(wakeFd, QSocketNotifier::Read, this);
    connect(wake, &QSocketNotifier::activated, this, &OutgoingLine::onWake);
    // nowUs() reads this clock, so it has to run before the first pump.
    clock.start();
}

OutgoingLine::~OutgoingLine() {
    // The notifier goes before its descriptor is closed, so it never watches a closed or reused
    // number.
    delete wake;
    ::close(wakeFd);
}

void OutgoingLine::attach(int masterFd, int settingsFd) {
    detach();
    fd = masterFd;
    settings = settingsFd;
    writable = new QSocketNotifier(fd, QSocketNotifier::Write, this);
    // A terminal is writable most of the time, and an enabled notifier would fire over and over.
    // writeSome turns it on when the terminal is full.
    writable->setEnabled(false);
    connect(writable, &QSocketNotifier::activated, this, [this] {
        writable->setEnabled(false);
        pump();
    });
}

void OutgoingLine::detach() {
    pending.clear();
    disarm();
    // deleteLater, because detach may be reached from this notifier's own signal, by way of pump
    // and writeFailed.
    if (writable)
        writable->deleteLater();
    writable = nullptr;
    fd = -1;
    settings = -1;
}

void OutgoingLine::send(const QList<Transmission>& writes, int leadBytes) {
    if (fd < 0)
        return;
    for (const Transmission& write : writes) {
        Pending next;
        next.bytes = write.bytes;
        next.delayUs = qint64{write.delayMs} * 1000;
        next.leadBytes = leadBytes;
        // Only the first write of a batch waits for the rest of the request.
        leadBytes = 0;
        pending.append(next);
    }
    // With the timer armed or the notifier enabled, a pump is already on its way.
    if (!armed && !writable->isEnabled())
        pump();
}

int OutgoingLine::baudRate(int fd) {
    termios settings{};
    if (tcgetattr(fd, &settings) != 0)
        return 0;
    const speed_t code = cfgetospeed(&settings);
    for (const SpeedEntry& entry : SPEEDS) {
        if (entry.code == code)
            return entry.baud;
    }
    // start() treats 0 as unpaced.
    return 0;
}

void OutgoingLine::pump() {
    while (!pending.isEmpty()) {
        Pending& head = pending.first();
        const qint64 now = nowUs();
        if (!head.started)
            start(head, now);
        const int allowed = allowedBytes(head, now);
        if (allowed == 0) {
            const qint64 nextByte = head.byteUs > 0
                                        ? head.readyAtUs + std::llround((head.written + 1) * head.byteUs)
                                        : head.readyAtUs;
            wakeAt(nextByte, now);
            return;
        }
        if (!writeSome(head, allowed))
            return;
        if (head.written < head.bytes.size())
            continue;
        pending.removeFirst();
        if (pending.isEmpty())
            emit idle();
    }
}

void OutgoingLine::start(Pending& write, qint64 nowUs) {
    const int baud = paced ? baudRate(settings) : 0;
    write.byteUs = baud > 0 ? BITS_PER_BYTE * 1e6 / baud : 0;
    // At 9600 baud a byte takes about 1042 us, so 8 lead bytes add 8333 us. Unpaced, byteUs is 0
    // and just the delay counts.
    write.readyAtUs = nowUs + write.delayUs + std::llround(write.leadBytes * write.byteUs);
    write.started = true;
}

// How many bytes may go out now: all once the write is due, paced only those whose time on the
// wire has passed.
int OutgoingLine::allowedBytes(const Pending& write, qint64 nowUs) const {
    if (nowUs < write.readyAtUs)
        return 0;
    const int remaining = write.bytes.size() - write.written;
    if (write.byteUs <= 0)
        return remaining;
    // At 9600 baud, 5000 us after the start, 4 bytes are due; with 3 written, one may go.
    const auto due = static_cast<int>(std::floor((nowUs - write.readyAtUs) / write.byteUs));
    return std::max(0, std::min(remaining, due - write.written));
}

// False when the line cannot take more now; the writable notifier or the error signal follows.
bool OutgoingLine::writeSome(Pending& write, int count) {
    for (;;) {
        const ssize_t n = ::write(fd, write.bytes.constData() + write.written, static_cast<size_t>(count));
        if (n >= 0) {
            write.written += static_cast<int>(n);
            if (n < count)
                writable->setEnabled(true);
            return n == count;
        }
        if (errno == EINTR)
            continue;
        if (errno == EAGAIN) {
            writable->setEnabled(true);
            return false;
        }
        // A slot may call detach, which destroys the entry behind write, so nothing touches it
        // afterwards.
        emit writeFailed();
        return false;
    }
}

void OutgoingLine::wakeAt(qint64 atUs, qint64 nowUs) {
    // An all-zero it_value would disarm the timer, so a due wake-up waits one microsecond.
    const qint64 waitUs = std::max<qint64>(1, atUs - nowUs);
    itimerspec due{};
    due.it_value.tv_sec = static_cast<time_t>(waitUs / 1000000);
    due.it_value.tv_nsec = static_cast<long>((waitUs % 1000000) * 1000);
    timerfd_settime(wakeFd, 0, &due, nullptr);
    armed = true;
}

void OutgoingLine::disarm() {
    const itimerspec off{};
    timerfd_settime(wakeFd, 0, &off, nullptr);
    armed = false;
}

void OutgoingLine::onWake() {
    uint64_t expirations = 0;
    // No expiry to read means the timer was set anew or disarmed after this activation was raised;
    // armed must then stay as it is.
    if (::read(wakeFd, &expirations, sizeof expirations) < 0 && errno == EAGAIN)
        return;
    // Cleared before pump, which may arm the timer again.
    armed = false;
    pump();
}
