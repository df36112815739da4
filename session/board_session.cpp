/*
 * Runs jobs one at a time over a serial link that reports back by signals. A reply fills the
 * current board's image and live values before the job gets it, a drained batch resumes the job
 * through a queued call, and a failure clears the held values before the job hears of it.
 * batchNumber ties each queued call to its batch, so a late one is dropped. finishJob() frees the
 * session at once but delivers the end from the event loop; until then it is neither busy nor
 * idle.
 */
#include "session/board_session.h"

#include "link/connection_settings.h"
#include "link/port_access.h"
#include "link/port_reconnector.h"
#include "link/serial_port_manager.h"
#include "monitor/read_cycle.h"

#include <QDebug>

BoardSession::BoardSession(QObject* parent) : BoardSession(nullptr, parent) {}

BoardSession::BoardSession(std::unique_ptr<Transport> transport, QObject* parent)
    : QObject(parent), manager(transport ? std::make_unique<SerialPortManager>(std::move(transport))
                                         : std::make_unique<SerialPortManager>()),
      reconnector(std::make_unique<PortReconnector>(*manager)) {
    connectLink();
}

BoardSession::~BoardSession() = default;

// The session sees each reply first: the image takes each block before anyone else sees it.
void BoardSession::connectLink() {
    connect(manager.get(), &SerialPortManager::callback, this, &BoardSession::onReply);
    connect(manager.get(), &SerialPortManager::ReadEepromEvent, this, [this] {
        emit batchDrained();
        // The job goes on from the event loop, after every other receiver of the event.
        QMetaObject::invokeMethod(
            this, [this, batch = batchNumber] { onDrained(batch); }, Qt::QueuedConnection);
    });
    connect(manager.get(), &SerialPortManager::OpFailEvent, this, &BoardSession::onBatchFailed);
    connect(manager.get(), &SerialPortManager::PortLostEvent, this, &BoardSession::onPortLost);
    connect(manager.get(), &SerialPortManager::SendDataEvent, this, &BoardSession::bytesSent);
    connect(reconnector.get(), &PortReconnector::reopened, this, &BoardSession::portBack);
}

void BoardSession::keepPort() {
    reconnector->stop();
    keepsPort = true;
    // open() and reopen() both come through here, so the connection must be unique or repeated
    // opens would add receivers.
    connect(&manager->transport(), &Transport::readyRead, this, &BoardSession::receiveFromPort,
            Qt::UniqueConnection);
}

bool BoardSession::open(const QString& portName, const SerialParameters& parameters, QString* reason) {
    // Runs before the name is checked, so even a refused name ends a retry in progress.
    keepPort();
    QString whyNot;
    if (!isAcceptedPortName(portName))
        whyNot = QStringLiteral("not a serial port name");
    else if (!manager->openPort(portName, parameters))
        whyNot = portaccess::explain(manager->openFailure(), portName, manager->transport().errorString());
    if (reason)
        *reason = whyNot;
    return whyNot.isEmpty();
}

bool BoardSession::openStored(QString* reason) {
    const ConnectionSettings stored = ConnectionSettings::load();
    return open(stored.portName, SerialParameters::fromSettings(stored), reason);
}

bool BoardSession::reopen() {
    keepPort();
    return manager->reopenQuietly();
}

QString BoardSession::portName() const {
    return manager->transport().name();
}

PortOpenFailure BoardSession::openFailure() const {
    return manager->openFailure();
}

void BoardSession::retryOpen() {
    if (!isOpen())
        reconnector->start(manager->transport().name());
}

void BoardSession::stopReopening() {
    reconnector->stop();
}

bool BoardSession::isReopening() const {
    return reconnector->isTrying();
}

void BoardSession::close() {
    reconnector->stop();
    // Cleared before the port closes, so that a loss reported during the close would not start the
    // reconnector.
    keepsPort = false;
    forgetBoards();
    manager->CloseCom();
}

int BoardSession::failingBatchMs() {
    return SerialPortManager::MAX_TIMEOUTS * SerialPortManager::REPLY_TIMEOUT_MS;
}

bool BoardSession::isOpen() const {
    return manager->IsOpen();
}

void BoardSession::setAddress(uint8_t address) {
    boardAddress = address;
    // A new address gets an empty entry; going back to an earlier one finds its values again.
    // onReply() stores into whatever `board` points at, so the address must not change while
    // replies are due.
    board = &boards[address];
}

bool BoardSession::start(BoardJob& job) {
    if (isBusy())
        return false;
    // Set before the job starts, because the job may finish inside its own start() and finishJob()
    // takes it from here. A refusal takes the same way out, so the caller gets true and learns of
    // it from the result.
    running = &job;
    if (readOnly && job.writesToBoard())
        finishJob({JobResult::Refused, QString::fromLatin1(READ_ONLY_REFUSAL)});
    else
        job.start(*this);
    return true;
}

void BoardSession::setReadOnly(bool on) {
    readOnly = on;
    manager->setWritesAllowed(!on);
}

void BoardSession::cancel() {
    manager->StopSend();
    if (isBusy())
        finishJob({JobResult::Cancelled, {}});
}

// Writing the head request again would reset the batch's timeout count: a silent board would
// never fail, and a slow one would owe two replies to one request.
void BoardSession::sendBatch(BatchPurpose purpose, int replies) {
    ++batchNumber;
    if (!manager->IsOpen()) {
        qDebug() << "com not open, can't send";
        emit batchHeld();
        finishJob({JobResult::PortClosed, {}});
        return;
    }
    if (!manager->isAwaitingReply())
        manager->StartSend();
    emit batchStarted(purpose, replies);
}

void BoardSession::sendReadCycle() {
    readcycle::queueRequests(*manager, boardAddress);
    emit readCycleStarted();
    // sendBatch() raises the number first: from 4, the cycle becomes batch 5, and onDrained(5)
    // then announces the live values.
    readCycleBatch = batchNumber + 1;
    sendBatch(BatchPurpose::Read, readcycle::REQUEST_COUNT);
}

bool BoardSession::writeRaw(const QByteArray& bytes) {
    if (!manager->WriteRaw(bytes))
        return false;
    emit bytesSent(bytes);
    return true;
}

void BoardSession::finishJob(const JobResult& result) {
    // A limit set for one job must not carry over to the next.
    manager->setTimeoutLimit(SerialPortManager::MAX_TIMEOUTS);
    // The job belongs to the caller, who may delete it before the queued call runs. The pointer is
    // null then, and the end is still counted off.
    QPointer<BoardJob> job = running;
    running.clear();
    // Outdates a drained call still queued for the ended job, which could otherwise reach the next
    // one.
    ++batchNumber;
    ++endsPending;
    QMetaObject::invokeMethod(
        this, [this, job, result] { deliverEnd(job, result); }, Qt::QueuedConnection);
}

void BoardSession::deliverEnd(const QPointer<BoardJob>& job, const JobResult& result) {
    // Counted off before end(), whose receivers may start the next job. The session is then busy
    // again and idle() is not emitted; with two ends pending, the first delivery does not emit it
    // either.
    --endsPending;
    if (job)
        job->end(result);
    if (isIdle())
        emit idle();
}

void BoardSession::receiveFromPort() {
    const QByteArray bytes = manager->transport().readAll();
    if (bytes.isEmpty())
        return;
    emit bytesReceived(bytes);
    manager->ReceiveData(bytes);
}

void BoardSession::onReply(const Reply& reply) {
    board->image.take(reply);
    board->live.take(reply);
    emit replyTaken(reply);
    if (running)
        running->takeReply(*this, reply);
}

void BoardSession::onDrained(int batch) {
    // Drops a call that has no job left, belongs to an earlier batch, or comes while the link is
    // waiting for a further reply.
    if (!running || batch != batchNumber || manager->isAwaitingReply())
        return;
    if (batch == readCycleBatch)
        emit liveValuesRead(board->live);
    // Checked again because a receiver of liveValuesRead may have cancelled the job.
    if (running)
        running->batchDrained(*this);
}

void BoardSession::onBatchFailed() {
    // Only the board spoken to loses its values here; a lost port clears those of every address.
    board->image.clear();
    board->live = {};
    emit batchFailed();
    const bool unsettled = manager->failure() == SerialPortManager::Failure::LineUnsettled;
    failJob(unsettled ? JobResult::LineUnsettled : JobResult::NoReply);
}

// Whatever answers on the port once it is open again may be another board.
void BoardSession::forgetBoards() {
    for (auto& entry : boards) {
        entry.second.image.clear();
        entry.second.live = {};
    }
}

void BoardSession::onPortLost(const QString& portName) {
    forgetBoards();
    failJob(JobResult::PortLost);
    emit portLost(portName);
    // Read after portLost, so a receiver that calls close() prevents the reopening.
    if (keepsPort)
        reconnector->start(portName);
}

void BoardSession::failJob(JobResult::Status why) {
    if (!running)
        return;
    // Emptied before the job is told, since stopping afterwards would also drop what the job
    // queues in response.
    manager->StopSend();
    running->batchFailed(*this, why);
}
