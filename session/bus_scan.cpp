/*
 * Asks the addresses one after the other by chaining jobs: probe starts a job, its finished signal
 * runs afterProbe, and that records the answer and probes the next address. An address that stays
 * silent does not stop the scan; a lost or closed port or a cancel does.
 */
#include "session/bus_scan.h"

#include "link/serial_port_manager.h"
#include "session/board_session.h"

BusScan::BusScan(BoardSession& session, QObject* parent) : QObject(parent), session(session) {}

void BusScan::start() {
    found.clear();
    damagedOnly.clear();
    probe(protocol::MIN_ADDRESS);
}

void BusScan::probe(int address) {
    // The previous job may still be emitting the finished signal that led here, so it is deleted
    // from the event loop and not on the spot.
    if (job)
        job.release()->deleteLater();
    job = std::make_unique<ProbeJob>();
    connect(job.get(), &BoardJob::finished, this,
            [this, address](const JobResult& result) { afterProbe(address, result); });
    session.setAddress(static_cast<uint8_t>(address));
    damagedBeforeProbe = session.link().damagedAnswers();
    if (!session.start(*job))
        emit finished({JobResult::Refused, QStringLiteral("another operation is running")});
}

void BusScan::afterProbe(int address, const JobResult& result) {
    if (result.ok())
        found.append(
            {static_cast<uint8_t>(address), job->versionText(), boardIdentity(session.image().bytes())});
    else if (session.link().damagedAnswers() > damagedBeforeProbe)
        damagedOnly.append(static_cast<uint8_t>(address));
    const bool portGone = result.status == JobResult::PortLost || result.status == JobResult::PortClosed ||
                          result.status == JobResult::Cancelled;
    if (portGone || address == protocol::MAX_ADDRESS)
        emit finished(portGone ? result : JobResult{});
    else
        probe(address + 1);
}
