#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <cerrno>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

// The tool's end of the simulated board's terminal, opened with plain POSIX calls. Waiting keeps
// the event loop turning, so a board in the same process goes on serving.
class SlaveEnd {
public:
    ~SlaveEnd() { close(); }

    bool open(const QString& path, speed_t speed = B115200) {
        fd = ::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            return false;
        termios settings{};
        tcgetattr(fd, &settings);
        cfmakeraw(&settings);
        cfsetspeed(&settings, speed);
        return tcsetattr(fd, TCSANOW, &settings) == 0;
    }

    void close() {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    bool write(const QByteArray& bytes) {
        return ::write(fd, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    // Collects what arrives within ms, one entry per read; stops early once `enough` bytes are in.
    QList<QByteArray> readFor(int ms, int enough = -1) {
        QList<QByteArray> chunks;
        int total = 0;
        QElapsedTimer clock;
        clock.start();
        while (clock.elapsed() < ms && (enough < 0 || total < enough) && !hungUp) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            pollfd p{fd, POLLIN, 0};
            if (::poll(&p, 1, 5) <= 0)
                continue;
            char buffer[1024];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                chunks.append(QByteArray(buffer, static_cast<int>(n)));
                total += static_cast<int>(n);
            } else if (n == 0 || errno == EIO) {
                hungUp = true;
            }
        }
        return chunks;
    }

    QByteArray readBytes(int ms, int enough = -1) { return readFor(ms, enough).join(); }
    bool sawHangUp() const { return hungUp; }

private:
    int fd = -1;
    bool hungUp = false;
};
