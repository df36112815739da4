#pragma once

#include "link/port_access.h"
#include "link/protocol.h"
#include "monitor/live_snapshot.h"
#include "session/board_image.h"
#include "session/board_job.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>
#include <map>
#include <memory>

class PortReconnector;
class SerialPortManager;
class Transport;
struct SerialParameters;

// The conversation with the boards of one serial line: the port, the link, the host's copy of each
// board's parameter EEPROM and its latest live values (by address), the address spoken to, and the
// job that runs. One job at a time; the window, kelvane-cli, the bridge, the soak and the benchmarks
// all run their operations as jobs of a session.
class BoardSession : public QObject {
    Q_OBJECT
public:
    explicit BoardSession(QObject* parent = nullptr);
    explicit BoardSession(std::unique_ptr<Transport> transport, QObject* parent = nullptr);
    ~BoardSession() override;

    // For jobs: the link their requests are queued on.
    SerialPortManager& link() { return *manager; }

    // Opens the port by name with the parameters and keeps it: the session takes what arrives on
    // it, and when the port goes away opens it again once a second (portLost, then portBack).
    // False, with the reason in `reason`, when it does not open now.
    bool open(const QString& portName, const SerialParameters& parameters, QString* reason = nullptr);
    // open() with the port and parameters of the stored connection settings.
    bool openStored(QString* reason = nullptr);
    // After an open() that failed: tries the port again once a second until it opens (portBack).
    void retryOpen();
    // Closes the port and stops keeping it; what the session held of each board is gone.
    void close();
    // A lost port is no longer opened again; the user takes the port in hand.
    void stopReopening();
    bool isReopening() const;
    // The port closed by close() opens again by the same name with the same parameters, as after a
    // bus scan that borrowed it.
    bool reopen();
    bool isOpen() const;
    QString portName() const;
    // Why the last open failed; PortOpenFailure::None after one that succeeded.
    PortOpenFailure openFailure() const;

    // The image and the live values of the board at address().
    BoardImage& image() { return board->image; }
    const BoardImage& image() const { return board->image; }
    // The latest of each live value the board sent since the last failure.
    const LiveSnapshot& live() const { return board->live; }
    uint8_t address() const { return boardAddress; }
    void setAddress(uint8_t address);

    // Starts the job, which stays the caller's; false, starting nothing, while another one runs. In
    // read-only mode a job that writes ends at once, refused, with nothing sent.
    bool start(BoardJob& job);
    // Nothing that writes reaches the board: no job that writes starts, and the link refuses every
    // request that writes, whoever queues it.
    void setReadOnly(bool on);
    bool isReadOnly() const { return readOnly; }
    bool isBusy() const { return !running.isNull(); }
    // No job runs, and every job that ended has had its end delivered.
    bool isIdle() const { return !isBusy() && endsPending == 0; }
    // How long a batch that the board leaves unanswered takes to fail: its timeouts, one after the
    // other.
    static int failingBatchMs();
    // Empties the queue and ends the running job, if any, as cancelled.
    void cancel();

    // For jobs: sends what they queued as a batch of `replies` replies. With the port closed the
    // requests stay queued until the next cancel() and the job ends as PortClosed.
    void sendBatch(BatchPurpose purpose, int replies);
    // For jobs: queues one read cycle and sends it as a batch.
    void sendReadCycle();
    // For jobs: writes bytes to the line as they are, outside any request; false when the port is
    // closed or writes are not allowed.
    bool writeRaw(const QByteArray& bytes);
    // For jobs: the end. The job's finished signal comes from the event loop, once the link is
    // done with the reply that ended it.
    void finishJob(const JobResult& result);

signals:
    // A read cycle goes out now: the history's row for it begins.
    void readCycleStarted();
    // Each reply the link hands on, after the image and the live values have taken it.
    void replyTaken(const Reply& reply);
    // A batch goes out: `replies` replies are expected.
    void batchStarted(BatchPurpose purpose, int replies);
    // The port is closed: the batch's requests stay queued until the next cancel(), and its job
    // ends as PortClosed.
    void batchHeld();
    // A batch has every reply in (the job goes on after this, from the event loop), or the link
    // gave up on it (the image and the live values are cleared then).
    void batchDrained();
    void batchFailed();
    // Every reply of a read cycle is in: the live values of the board as they are now.
    void liveValuesRead(const LiveSnapshot& live);
    // The bytes as they went out on the line, and as they came in on the port open() opened.
    void bytesSent(const QByteArray& bytes);
    void bytesReceived(const QByteArray& bytes);
    void portLost(const QString& portName);
    // The port that went away, or that open() could not open, is open again.
    void portBack(const QString& portName);
    // The last job's end has been delivered and its receivers started no other job.
    void idle();

private:
    // What the session holds of one board since the last failure.
    struct Board {
        BoardImage image;
        LiveSnapshot live;
    };

    void connectLink();
    void keepPort();
    void receiveFromPort();
    void onReply(const Reply& reply);
    void onDrained(int batch);
    void onBatchFailed();
    void forgetBoards();
    void onPortLost(const QString& portName);
    void failJob(JobResult::Status why);
    void deliverEnd(const QPointer<BoardJob>& job, const JobResult& result);

    std::unique_ptr<SerialPortManager> manager;
    std::unique_ptr<PortReconnector> reconnector;
    // Node-based: `board` stays valid while other addresses are added.
    std::map<uint8_t, Board> boards;
    uint8_t boardAddress = protocol::DEFAULT_ADDRESS;
    Board* board = &boards[protocol::DEFAULT_ADDRESS];
    QPointer<BoardJob> running;
    int batchNumber = 0;
    int readCycleBatch = -1;
    int endsPending = 0;
    bool keepsPort = false;
    bool readOnly = false;
};
