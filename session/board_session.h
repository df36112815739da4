#pragma once

#include "link/protocol.h"
#include "monitor/batch_runner.h"
#include "monitor/live_snapshot.h"
#include "session/board_image.h"
#include "session/board_job.h"

#include <QObject>
#include <QPointer>
#include <memory>

class SerialPortManager;
class Transport;

// The conversation with one board: the link, the batch runner, the host's copy of the parameter
// EEPROM, the board's address, and the job that runs. One job at a time; the window, kelvane-cli,
// the soak and the benchmarks all run their operations as jobs of a session.
class BoardSession : public QObject {
    Q_OBJECT
public:
    explicit BoardSession(QObject* parent = nullptr);
    explicit BoardSession(std::unique_ptr<Transport> transport, QObject* parent = nullptr);
    ~BoardSession() override;

    SerialPortManager& link() { return *manager; }
    BatchRunner& batches() { return runner; }
    BoardImage& image() { return eeprom; }
    const BoardImage& image() const { return eeprom; }
    // The latest of each live value the board sent since the last failure.
    const LiveSnapshot& live() const { return latest; }
    uint8_t address() const { return boardAddress; }
    void setAddress(uint8_t address) { boardAddress = address; }

    // Starts the job, which stays the caller's; false, starting nothing, while another one runs. In
    // read-only mode a job that writes ends at once, refused, with nothing sent.
    bool start(BoardJob& job);
    // Nothing that writes reaches the board: no job that writes starts, and the link refuses every
    // request that writes, whoever queues it.
    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly; }
    bool isBusy() const { return !running.isNull(); }
    // Ends the running job as cancelled; the queue is emptied.
    void cancel();

    // For jobs: sends what they queued as a batch of `replies` replies in `mode`. With the port
    // closed the job fails.
    void sendBatch(int mode, int replies);
    // For jobs: queues one read cycle and sends it as a batch in `mode`.
    void sendReadCycle(int mode);
    // For jobs: the end. The job's finished signal comes from the event loop, once the link is
    // done with the reply that ended it.
    void finishJob(const JobResult& result);

signals:
    // A read cycle goes out now: the history's row for it begins.
    void readCycleStarted();

private:
    void connectLink();
    void onReply(const Reply& reply);
    void onDrained(int batch);
    void onFailed(JobResult::Status why);

    std::unique_ptr<SerialPortManager> manager;
    BatchRunner runner;
    BoardImage eeprom;
    LiveSnapshot latest;
    uint8_t boardAddress = protocol::DEFAULT_ADDRESS;
    QPointer<BoardJob> running;
    int batchNumber = 0;
    bool readOnly = false;
};
