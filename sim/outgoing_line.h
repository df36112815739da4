#pragma once

#include "sim/reply_shaper.h"

#include <QElapsedTimer>
#include <QList>
#include <QObject>

class QSocketNotifier;

// Puts the board's writes on the master side of the terminal, in order and without ever blocking
// the event loop. Paced, every byte takes as long as it would on the wire at the baud rate that
// the other end has set (10 bits per byte), read when a write starts.
class OutgoingLine : public QObject {
    Q_OBJECT
public:
    explicit OutgoingLine(QObject* parent = nullptr);
    ~OutgoingLine() override;

    // masterFd is written to (non-blocking); settingsFd is any descriptor of the terminal whose
    // settings give the baud rate.
    void attach(int masterFd, int settingsFd);
    // Forgets everything not yet written.
    void detach();
    void setPaced(bool on) { paced = on; }

    // Queues the writes. leadBytes: bytes of the request that, paced, are still on the wire
    // before the reply can begin.
    void send(const QList<Transmission>& writes, int leadBytes);
    bool isIdle() const { return pending.isEmpty(); }

    // The terminal's output baud rate, 0 when it has none that we know.
    static int baudRate(int fd);

signals:
    void writeFailed();
    // Everything queued has been written.
    void idle();

private:
    struct Pending {
        QByteArray bytes;
        qint64 delayUs = 0;
        int leadBytes = 0;
        int written = 0;
        bool started = false;
        qint64 readyAtUs = 0;
        double byteUs = 0; // 0 = unpaced
    };

    void pump();
    void start(Pending& write, qint64 nowUs);
    int allowedBytes(const Pending& write, qint64 nowUs) const;
    bool writeSome(Pending& write, int count);
    void wakeAt(qint64 atUs, qint64 nowUs);
    void disarm();
    void onWake();
    qint64 nowUs() const { return clock.nsecsElapsed() / 1000; }

    int fd = -1;
    int settings = -1;
    bool paced = false;
    QList<Pending> pending;
    // A timerfd rather than a QTimer: paced bytes are due every few tens of microseconds, and a
    // millisecond timer would add up to a millisecond of idle line to every reply.
    int wakeFd = -1;
    bool armed = false;
    QSocketNotifier* wake = nullptr;
    QSocketNotifier* writable = nullptr;
    QElapsedTimer clock;
};
