#pragma once

#include <QObject>
#include <QString>

class BoardSession;
struct Reply;

// Why a read-only session refused a job.
constexpr char READ_ONLY_REFUSAL[] = "read-only mode: nothing is written to the board";

// What a batch of requests does, for a front-end that shows it.
enum class BatchPurpose { Read, ParameterRead, Write, ParameterWrite, Upgrade };

// How a job ended. Each front-end words the failures in its own language; a job that refuses or
// finds a fault says what in its own result.
struct JobResult {
    enum Status {
        Done,
        NoReply,       // the batch's third timeout
        LineUnsettled, // the board kept answering earlier requests instead of the line's barrier
        PortClosed,    // the port was not open when a batch was to start
        PortLost,      // the port went away during the job
        Refused,       // the job found it must not go on, or that the board did not do what was asked
        Cancelled,     // the front-end ended it
    };
    Status status = Done;
    QString message; // with Refused: what, in English

    bool ok() const { return status == Done; }
};

// One operation on the board, run by a session: it queues its requests in one or more batches,
// takes the replies, decides what comes next when a batch has run dry, and ends with a result.
// The session runs one job at a time.
class BoardJob : public QObject {
    Q_OBJECT
public:
    // Queues the first batch and starts it; or finishes at once.
    virtual void start(BoardSession& session) = 0;
    // Whether the job changes anything on the board: a read-only session refuses it.
    virtual bool writesToBoard() const { return false; }
    virtual void takeReply(BoardSession& session, const Reply& reply);
    // The batch has run dry: the next batch, or the end.
    virtual void batchDrained(BoardSession& session) = 0;
    // The link gave up on the batch (no reply, port lost): the job ends with `why`.
    virtual void batchFailed(BoardSession& session, JobResult::Status why);

    bool isFinished() const { return ended; }
    const JobResult& result() const { return outcome; }
    // Called by the session only.
    void end(const JobResult& result);

signals:
    void progressChanged(int done, int total, const QString& text);
    void finished(const JobResult& result);

private:
    bool ended = false;
    JobResult outcome;
};
