/*
 * Carries SIGINT and SIGTERM into the event loop: the handler writes a byte to a pipe, the
 * notifier sees it, and drain empties the pipe and emits interrupted. The pipe is shared by the
 * whole process, hence one instance at a time.
 */
#include "cli/interrupt_signals.h"

#include <QSocketNotifier>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

namespace {

// The handler may only write to a pipe; the notifier on its other end does the rest.
int wakePipe[2] = {-1, -1};

void onSignal(int) {
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(wakePipe[1], &byte, 1);
}

bool setHandler(void (*handler)(int)) {
    struct sigaction action {};
    action.sa_handler = handler;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    return sigaction(SIGINT, &action, nullptr) == 0 && sigaction(SIGTERM, &action, nullptr) == 0;
}

void closePipe() {
    for (int& end : wakePipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace

InterruptSignals::InterruptSignals() {
    // Non-blocking, so a full pipe cannot stall the handler and drain's loop ends once nothing is
    // left.
    if (pipe2(wakePipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    if (!setHandler(onSignal)) {
        setHandler(SIG_DFL);
        closePipe();
        return;
    }
    notifier = new QSocketNotifier(wakePipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &InterruptSignals::drain);
}

InterruptSignals::~InterruptSignals() {
    if (!notifier)
        return;
    // Default handling returns before the pipe closes, so a late signal does not write to a closed
    // descriptor.
    setHandler(SIG_DFL);
    delete notifier;
    closePipe();
}

void InterruptSignals::drain() {
    char bytes[16];
    while (::read(wakePipe[0], bytes, sizeof bytes) > 0) {
    }
    emit interrupted();
}
