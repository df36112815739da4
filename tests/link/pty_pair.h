#pragma once

#include <QByteArray>
#include <QString>
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

// A pseudo-terminal whose slave side a SerialPortManager opens as its port, while the test plays
// the board on the master side.
class PtyPair {
public:
    PtyPair() {
        master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (master >= 0 && grantpt(master) == 0 && unlockpt(master) == 0)
            slave = QString::fromLocal8Bit(ptsname(master));
    }
    ~PtyPair() { hangUp(); }
    PtyPair(const PtyPair&) = delete;
    PtyPair& operator=(const PtyPair&) = delete;

    bool isValid() const { return master >= 0 && !slave.isEmpty(); }
    QString slavePath() const { return slave; }

    // Everything the port has written so far, accumulated across calls.
    QByteArray received() {
        char chunk[4096];
        ssize_t n;
        while ((n = ::read(master, chunk, sizeof chunk)) > 0)
            seen.append(chunk, static_cast<int>(n));
        return seen;
    }

    bool send(const QByteArray& bytes) {
        return ::write(master, bytes.constData(), static_cast<size_t>(bytes.size())) == bytes.size();
    }

    void hangUp() {
        if (master >= 0)
            ::close(master);
        master = -1;
    }

private:
    int master = -1;
    QString slave;
    QByteArray seen;
};
