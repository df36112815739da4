#include "session/board_session.h"

#include "link/serial_port_manager.h"
#include "monitor/read_cycle.h"

BoardSession::BoardSession(QObject* parent)
    : QObject(parent), manager(std::make_unique<SerialPortManager>()), runner(*manager, this) {
    connectLink();
}

BoardSession::BoardSession(std::unique_ptr<Transport> transport, QObject* parent)
    : QObject(parent), manager(std::make_unique<SerialPortManager>(std::move(transport))),
      runner(*manager, this) {
    connectLink();
}

BoardSession::~BoardSession() = default;

// The image takes each block before anyone else sees the reply.
void BoardSession::connectLink() {
    eeprom.follow(*manager);
    runner.setBusyCheck([this] { return isBusy(); });
    connect(manager.get(), &SerialPortManager::callback, this, &BoardSession::onReply);
    connect(manager.get(), &SerialPortManager::ReadEepromEvent, this, [this] {
        // The job goes on from the event loop, after every other receiver of the event.
        QMetaObject::invokeMethod(
            this, [this, batch = batchNumber] { onDrained(batch); }, Qt::QueuedConnection);
    });
    connect(manager.get(), &SerialPortManager::OpFailEvent, this, [this] {
        const bool unsettled = manager->failure() == SerialPortManager::Failure::LineUnsettled;
        onFailed(unsettled ? JobResult::LineUnsettled : JobResult::NoReply);
    });
    connect(manager.get(), &SerialPortManager::PortLostEvent, this,
            [this] { onFailed(JobResult::PortLost); });
}

bool BoardSession::start(BoardJob& job) {
    if (isBusy())
        return false;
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
    if (!isBusy())
        return;
    manager->StopSend();
    finishJob({JobResult::Cancelled, {}});
}

void BoardSession::sendBatch(int mode, int replies) {
    ++batchNumber;
    // With the port closed the requests stay queued until the next stop, as the window shows.
    if (!runner.begin(mode, replies))
        finishJob({JobResult::PortClosed, {}});
}

void BoardSession::sendReadCycle(int mode) {
    readcycle::queueRequests(*manager, boardAddress);
    emit readCycleStarted();
    sendBatch(mode, readcycle::REQUEST_COUNT);
}

void BoardSession::finishJob(const JobResult& result) {
    manager->setTimeoutLimit(SerialPortManager::MAX_TIMEOUTS);
    QPointer<BoardJob> job = running;
    running.clear();
    ++batchNumber;
    QMetaObject::invokeMethod(
        this,
        [this, job, result] {
            if (job)
                job->end(result);
            runner.resumeOwedCycle();
        },
        Qt::QueuedConnection);
}

void BoardSession::onReply(const Reply& reply) {
    latest.take(reply);
    if (running)
        running->takeReply(*this, reply);
}

void BoardSession::onDrained(int batch) {
    if (running && batch == batchNumber && !manager->isAwaitingReply())
        running->batchDrained(*this);
}

void BoardSession::onFailed(JobResult::Status why) {
    latest = {};
    if (!running)
        return;
    manager->StopSend();
    running->batchFailed(*this, why);
}
