#pragma once

#include "monitor/batch_progress.h"
#include "session/board_job.h"
#include "session/board_poller.h"

#include <QObject>
#include <QString>

class BoardSession;
class QTimer;

// What the window shows of the work on the board: the operation mode (its opMode), the replies of
// the batch counted on the progress bar, whether page 1's action buttons are on, and the poll timer
// of cyclic reading. It follows the session's batches; the jobs know nothing of it.
class OperationStatus : public QObject {
    Q_OBJECT
public:
    explicit OperationStatus(BoardSession& session, QObject* parent = nullptr);

    int& mode() { return opMode; }
    QTimer* pollTimer() { return poller.timer(); }
    bool isCyclicReading() const { return opMode == MODE_CYCLIC_READ && poller.isActive(); }

    // Polling ends, the bar shows 0/100 and the buttons come back.
    void stop();
    // Polling ends; the rest stays as it is.
    void stopPolling();
    // A single read begins now, or a cyclic one whose next cycle falls due `seconds` from now: the
    // buttons go off until it ends.
    void beginSingleRead();
    void beginCyclicRead(int seconds);
    // The link gave up: polling stops, the bar says so, the buttons come back.
    void fail();

signals:
    void progressChanged(int maximum, int value, const QString& text);
    void controlsEnabledChanged(bool on);
    // The next cycle of a cyclic read is due now.
    void cycleDue();

private:
    void onBatchStarted(BatchPurpose purpose, int replies);
    void onBatchHeld();
    void countReply();
    void showProgress();
    void showText(const QString& text);

    BoardPoller poller;
    BatchProgress counted;
    int opMode = MODE_SINGLE_READ;
};
