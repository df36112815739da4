/*
 * Lets the board's replies drive a firmware transfer. Each firmware reply is turned into a step
 * kept in `last`, and act() carries it out by queueing a packet or ending the job, so the whole
 * transfer runs as the single batch opened in start().
 */
#include "session/firmware_job.h"

#include "link/serial_port_manager.h"
#include "session/board_session.h"

#include <QDebug>

void FirmwareJob::start(BoardSession& session) {
    firmware::queueAnnouncement(session.link(), session.address(), image);
    session.sendBatch(BatchPurpose::Upgrade, image.packetCount());
}

void FirmwareJob::takeReply(BoardSession& session, const Reply& reply) {
    if (reply.command == CMD_ID_WRITE_OTA_TOTAL)
        last = firmware::afterAnnouncementReply(reply.frameBytes(), image);
    else if (reply.command == CMD_ID_WRITE_OTA_DATA)
        last = firmware::afterPacketReply(reply.frameBytes(), image);
    else
        return;
    act(session);
}

void FirmwareJob::act(BoardSession& session) {
    switch (last.kind) {
    case firmware::Step::SendPacket:
        if (last.logLine)
            qDebug() << last.logLine;
        firmware::queuePacket(session.link(), session.address(), last.packet);
        // A request for packet 3 counts two as done. Number 0 has no packet before it, so it
        // reports no progress.
        if (last.packet.number > 0)
            emit progressChanged(last.packet.number - 1, image.packetCount(), {});
        return;
    case firmware::Step::Finished:
        session.link().FinishOTA();
        emit progressChanged(image.packetCount(), image.packetCount(), {});
        session.finishJob({});
        return;
    case firmware::Step::Refused:
        session.finishJob({JobResult::Refused, firmware::refusalReason(last.status)});
        return;
    case firmware::Step::Malformed:
        // Leaves the switch for the shared refusal below it.
        break;
    }
    session.finishJob({JobResult::Refused, QStringLiteral("the board's firmware reply was malformed")});
}

// Every firmware reply queues the next packet or ends the job, so a batch that runs dry had a
// reply that was not one.
void FirmwareJob::batchDrained(BoardSession& session) {
    session.finishJob({JobResult::Refused, QStringLiteral("the board's firmware reply was malformed")});
}
