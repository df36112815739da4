#pragma once

#include "upgrade/firmware_image.h"

#include <QString>
#include <cstdint>

class SerialPortManager;

// The board leads a firmware transfer: its reply to the announcement accepts or refuses the
// image, and every reply to a packet names the packet it wants next (0: the transfer is over)
// with a status. These decide the host's answer to each reply; the window and kelvane-cli act on
// them alike.
namespace firmware {

constexpr uint8_t STATUS_ACCEPTED = 0;

struct Step {
    enum Kind {
        SendPacket, // queue `packet`
        Finished,   // the board has the whole image and accepted it
        Refused,    // the board refused with `status`; nothing more is sent
        Malformed,  // the reply is too short to say; nothing more is sent
    };
    Kind kind = Malformed;
    Packet packet;
    uint8_t status = STATUS_ACCEPTED;
    // "last packet" or "over, 0 packet" when the reply asked for the last packet or one past it.
    const char* logLine = nullptr;
};

// `frame` points at the start of the reply frame, as the link hands firmware replies on.
Step afterAnnouncementReply(const uint8_t* frame, const Image& image);
Step afterPacketReply(const uint8_t* frame, const Image& image);

// The warning a refusal shows: "升级失败！正在放电", ..., "升级失败！未知原因(9)".
QString refusalMessage(uint8_t status);
// The same, in English, for the command line.
QString refusalReason(uint8_t status);
// The warning of a reply too short to carry its status: "升级失败！未知原因".
QString malformedReplyMessage();

// Queues the announcement (size, CRC-8, sum) or one packet.
void queueAnnouncement(SerialPortManager& link, uint8_t address, const Image& image);
void queuePacket(SerialPortManager& link, uint8_t address, const Packet& packet);

} // namespace firmware
