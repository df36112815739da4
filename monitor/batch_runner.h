#pragma once

#include "monitor/batch_progress.h"
#include "monitor/op_mode.h"

#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>

class SerialPortManager;

// The one place that runs batches of requests for every page: the operation mode, the replies
// expected and counted, the progress text, the poll timer of cyclic reading, and whether the
// page-1 action buttons are on. The window renders what it signals.
// One batch at a time: a poll tick while a request is on the line only marks the next read cycle
// as due, and that cycle starts once the link has drained its queue.
class BatchRunner : public QObject {
    Q_OBJECT
public:
    explicit BatchRunner(SerialPortManager& link, QObject* parent = nullptr);

    // The purpose of the batch that runs; the window exposes it as its opMode.
    int& mode() { return opMode; }
    int mode() const { return opMode; }
    QTimer* pollTimer() { return &poll; }
    const BatchProgress& progress() const { return counted; }

    // Sends what is queued as a batch of `replies` replies in `batchMode`; requests queued while
    // another batch runs go out behind it. With the port closed the requests stay queued, the bar
    // says so, cyclic reading stops and the buttons come back; false then.
    bool begin(int batchMode, int replies);
    // Starts sending what is queued as a batch of `replies` in the current mode.
    bool begin(int replies);
    // Counts one reply; the last one of a single read brings the buttons back.
    void countReply();
    // Stops the poll timer and the batch and returns to idle with the buttons on.
    void stop();
    // Stops cyclic reading and leaves the rest as it is.
    void stopPolling();
    // Ends what runs and readies a read: single, or cyclic every `seconds` from now on.
    void prepareSingleRead();
    void prepareCyclicRead(int seconds);
    // The link gave up on the batch: polling stops, the bar says so, the buttons come back.
    void fail();
    bool isCyclicReading() const { return opMode == MODE_CYCLIC_READ && poll.isActive(); }
    bool isCycleDue() const { return cycleOwed; }
    // What else keeps the board busy besides a request on the line (the session's running job).
    void setBusyCheck(std::function<bool()> check) { busyElsewhere = std::move(check); }
    // Starts the read cycle that fell due while the board was busy, if it is idle now.
    void resumeOwedCycle();

signals:
    void progressChanged(int maximum, int value, const QString& text);
    void controlsEnabledChanged(bool on);
    // The poll timer asks for the next read cycle.
    void cycleDue();

private:
    bool isBatchRunning() const;
    void onPollTick();
    void onQueueDrained();
    void showProgress();
    void showText(const QString& text);

    SerialPortManager& link;
    QTimer poll;
    BatchProgress counted;
    int opMode = MODE_SINGLE_READ;
    bool cycleOwed = false;
    std::function<bool()> busyElsewhere;
};
