#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QString>
#include <QTest>

#include "link/protocol.h"
#include "support/reply_frames.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

// A pseudo-terminal pair for tests: the program opens slavePath() as its serial port and the test
// plays the board on the master side. The test keeps a slave descriptor open so the master never
// sees a hang-up while the program closes and reopens the port; hangUp() closes the master, which
// the program sees as a lost port.
class PtyPair {
public:
    PtyPair() {
        char name[128] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return;
        termios raw{};
        ::tcgetattr(slave, &raw);
        ::cfmakeraw(&raw);
        ::tcsetattr(slave, TCSANOW, &raw);
        ::fcntl(master, F_SETFL, ::fcntl(master, F_GETFL) | O_NONBLOCK);
        path = QString::fromLocal8Bit(name);
    }
    ~PtyPair() {
        hangUp();
        if (slave >= 0)
            ::close(slave);
    }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master >= 0 && !path.isEmpty(); }
    QString slavePath() const { return path; }
    // The test's side, for a notifier of what the program writes.
    int masterDescriptor() const { return master; }

    bool send(const QByteArray& bytes) const {
        return ::write(master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // Everything the program has written so far, accumulated across calls.
    QByteArray received() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0)
            seen.append(chunk, static_cast<int>(n));
        return seen;
    }

    // What the program wrote next, reading until `count` bytes came or the time is up; runs the
    // event loop meanwhile because the serial port writes from it.
    QByteArray readFromProgram(int count, int timeoutMs) const {
        QByteArray bytes;
        QDeadlineTimer deadline(timeoutMs);
        while (bytes.size() < count && !deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            pollfd fd{master, POLLIN, 0};
            if (::poll(&fd, 1, 10) <= 0 || !(fd.revents & POLLIN))
                continue;
            char buffer[512];
            const ssize_t n = ::read(master, buffer, sizeof buffer);
            if (n > 0)
                bytes.append(buffer, static_cast<int>(n));
        }
        return bytes;
    }

    // Answers the barrier that the program writes first on a port it has just opened, and leaves
    // it out of received().
    bool answerBarrier() {
        constexpr int REQUEST_SIZE = protocol::FRAME_OVERHEAD + 1;
        if (!QTest::qWaitFor([this] { return received().size() >= REQUEST_SIZE; }, 10000))
            return false;
        const QByteArray barrier = seen.left(REQUEST_SIZE);
        seen.remove(0, REQUEST_SIZE);
        return send(
            replyframes::zeroReply(static_cast<uint8_t>(barrier.at(2)), static_cast<uint8_t>(barrier.at(1))));
    }

    void hangUp() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

private:
    int master = -1;
    int slave = -1;
    QString path;
    QByteArray seen;
};
