#pragma once

#include "link/connection_settings.h"
#include "link/protocol.h"
#include "link/reply.h"
#include "link/transport.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QTimer>
#include <cstdint>
#include <memory>

// Only the signature of ReadEepromEvent names this type; the event carries no data.
struct RSP_READ_EEPROM_DATA {
    uint8_t data[protocol::EEPROM_BLOCK_SIZE];
};
Q_DECLARE_METATYPE(RSP_READ_EEPROM_DATA*)

// The one object that talks to the board: owns the line to it (a serial port unless another
// transport is given), the request queue, the reply timer and the receive buffer. Each reply it
// accepts is handed on as a value; the host's copy of the parameter EEPROM is the session's.
// Stop-and-wait: only the head of the queue is on the line; it leaves the queue when a reply
// with its command code has been taken, and is written again after 1000 ms without one. The
// third timeout of a batch fails the batch. A reply from another address than the request's is not
// its answer: on a shared bus it is another board's.
// Replies carry no offset, so a late answer to an earlier writing looks like the right one. The
// board answers in order, though, one frame per writing: what it still owes is the writings of a
// request less the frames that came for it, a damaged one included. When replies may still be
// owed (after the port opens, or after an exchange that ended with fewer frames than writings),
// the next exchange is a barrier, a read that changes nothing and whose command code none of the
// owed requests has. Everything that arrives before its answer is dropped; after it nothing is
// owed. A barrier's timeouts have a budget of their own, apart from the batch's.
class SerialPortManager : public QObject {
    Q_OBJECT
public:
    static constexpr int REPLY_TIMEOUT_MS = 1000;
    static constexpr int MAX_TIMEOUTS = 3;
    static constexpr int MAX_BARRIER_TIMEOUTS = 3;
    // The most received bytes held at once; a chunk larger than the room left is taken in slices.
    static constexpr int RX_BUFFER_LIMIT = 4 * protocol::MAX_FRAME_SIZE;

    // Why the last batch failed.
    enum class Failure {
        NoReply,       // the batch's requests went unanswered MAX_TIMEOUTS times
        LineUnsettled, // the barriers went unanswered MAX_BARRIER_TIMEOUTS times
    };

    SerialPortManager();
    explicit SerialPortManager(std::unique_ptr<Transport> transport);

    // Opens the port with the stored connection settings, read afresh from the store.
    void OpenCom();
    // Opens the port by name with explicit parameters; a name the link does not accept keeps the
    // port's previous name. Returns whether the port is open.
    bool openPort(const QString& name, const SerialParameters& parameters);
    // Opens the port last opened, by the same name and with the same parameters, without a log
    // line. Returns whether it is open.
    bool reopenQuietly();
    void CloseCom();
    bool IsOpen() const;
    // Why the last open failed; None after an open that succeeded.
    PortOpenFailure openFailure() const { return line->openFailure(); }
    // The line itself: its ready-read notification, the bytes waiting, why it did not open.
    Transport& transport() { return *line; }

    // Request builders: each appends exactly one frame to the queue and sends nothing. A range
    // outside the 512-byte image, or data too long for one frame, is refused: logged, not queued.
    void ReadVol1_12(uint8_t address);
    void ReadVol13_24(uint8_t address);
    void ReadVol25_32(uint8_t address);
    void ReadZhIc(uint8_t address);
    void ReadVersion(uint8_t address);
    void ReadCurrentBa(uint8_t address);
    void ReadCapacitor(uint8_t address);
    void SetBalance(uint8_t address, uint8_t switchByte);
    void SetHeat(uint8_t address, uint8_t switchByte);
    void ReadEeprom(uint8_t address, uint16_t offset);
    void WriteEeprom(uint8_t address, uint16_t offset, uint8_t count, const uint8_t* bytes);
    void WriteOtaTotal(uint8_t address, uint32_t imageSize, uint8_t crc, uint16_t sum);
    void WriteOtaData(uint8_t address, uint16_t packetNumber, uint8_t count, const uint8_t* bytes);

    void AddBufToQueue(const uint8_t* bytes, int count);
    void StartSend();
    void StopSend();
    void FinishOTA();
    bool WriteRaw(const QByteArray& bytes);
    // Takes its own copy: slots run inside it and may change what the caller passed.
    void ReceiveData(QByteArray chunk);

    // How many timeouts fail a batch: MAX_TIMEOUTS, or fewer where a silent board is an answer
    // too (a bus scan); a batch that had a damaged answer has MAX_TIMEOUTS.
    void setTimeoutLimit(int limit) { timeoutLimit = limit; }
    // With writes not allowed, every request that would change the board (an EEPROM write, a
    // firmware frame, a switch command other than a query) and every raw write is refused: logged,
    // not queued, not sent.
    void setWritesAllowed(bool allowed) { writesAllowed = allowed; }
    // How long a request waits for its reply before it is written again (REPLY_TIMEOUT_MS).
    void setReplyTimeout(int milliseconds) { replyTimer.setInterval(milliseconds); }

    int queuedRequests() const { return queue.size(); }
    int timeouts() const { return timeoutCount; }
    int barrierTimeouts() const { return barrierTimeoutCount; }
    Failure failure() const { return lastFailure; }
    // Damaged frames taken as answers to the request on the line since the link was made.
    int damagedAnswers() const { return damagedAnswerCount; }
    int pendingBytes() const { return rxBuffer.size(); }
    bool isAwaitingReply() const { return replyTimer.isActive(); }
    // Whether the board may still owe replies to requests written before, so that the next
    // exchange is a barrier.
    bool isLineInDoubt() const { return lineInDoubt; }
    bool isBarrierOnLine() const { return !barrier.isEmpty(); }

signals:
    // A reply of acceptable length; for an EEPROM block, with the offset its request asked for.
    void callback(const Reply& reply);
    void ReadEepromEvent(RSP_READ_EEPROM_DATA* pBuf);
    void OpFailEvent();
    void SendDataEvent(QByteArray ba);
    // The port went away (adapter unplugged, peer hung up): it has been closed, the reply timer
    // stopped and the queue emptied.
    void PortLostEvent(QString portName);

public slots:
    void OnReplyTimeout();
    // Reads every byte waiting on the line and hands it to ReceiveData.
    void receiveFromPort();

private:
    void queueFrame(uint8_t address, uint8_t command, const QByteArray& data);
    void SendNext();
    void dropStaleInput();
    void drainFrames();
    void abandonExchange();
    bool closeExchange();
    void onBarrierTimeout();
    int batchTimeoutLimit() const;
    void noteOwedReplies(uint8_t cmd);
    void failBatch(Failure why);
    void discardFront(QByteArray& buffer, int count);
    void takeDamagedFrame(const uint8_t* header);
    QByteArray barrierBefore(const QByteArray& request) const;
    void takeWhileSyncing(uint8_t cmd);
    void CheckFrame(QByteArray& buffer);
    bool processData(QByteArray& buffer);
    bool isFromOtherAddress(const QByteArray& frame) const;
    QByteArray requestOnLine() const;
    bool handOn(const QByteArray& frame);
    int headEepromOffset() const;
    void advance(uint8_t cmd);
    void onLineLost(const QString& reason);

    std::unique_ptr<Transport> line;
    SerialParameters portParameters;
    QByteArray rxBuffer;
    QByteArray incoming; // the chunk being taken in slices
    int incomingTaken = 0;
    QList<QByteArray> queue;
    QTimer replyTimer;
    int timeoutCount = 0;
    int timeoutLimit = MAX_TIMEOUTS;
    int barrierTimeoutCount = 0;
    Failure lastFailure = Failure::NoReply;
    int headWritings = 0;    // how often the frame on the line has been written
    int headAnswers = 0;     // frames received for it, damaged ones included
    int damagedSpanLeft = 0; // bytes at the buffer's front that belong to a damaged answer taken
    int damagedAnswerCount = 0;
    bool heardDamagedAnswer = false; // in this batch
    bool writesAllowed = true;
    uint8_t codeOnLine = 0;         // command code of the frame last written
    bool lineInDoubt = false;       // what the board still owes is unknown until a barrier is answered
    QList<uint8_t> owedCodes;       // codes the board may still answer, the latest last
    QByteArray barrier;             // the barrier request on the line, empty when none
    QByteArray droppedWhileSyncing; // command codes of the replies the barrier let pass by
    bool draining = false;
};
Q_DECLARE_METATYPE(SerialPortManager::Failure)
