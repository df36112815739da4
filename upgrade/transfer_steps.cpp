/*
 * Decides what follows each board reply during a firmware transfer. A reply frame and the image go
 * in, and a Step comes out that names a packet to send, a refusal or the end. The functions keep
 * no state between calls: the board's reply says which packet is next. The queue functions put the
 * announcement and the packets on the link, and the text functions word a refusal for the window
 * or in plain English.
 */
#include "upgrade/transfer_steps.h"

#include "link/serial_port_manager.h"

#include <QCoreApplication>
#include <utility>

namespace firmware {

namespace {

constexpr int STATUS_BYTE = protocol::HEADER_SIZE;
constexpr int NEXT_PACKET_BYTE = protocol::HEADER_SIZE + 1;
constexpr int ANNOUNCEMENT_REPLY_LENGTH = 1;
// One status byte and the two bytes of the next packet's number.
constexpr int PACKET_REPLY_LENGTH = 3;

struct Refusal {
    uint8_t status;
    const char* message;
    const char* reason;
};

// The message is marked for translation here and translated when windowText() is called; the
// reason stays in English.
constexpr Refusal REFUSALS[] = {
    {1, QT_TRANSLATE_NOOP("UIDemo01", "升级失败！正在放电"), "the pack is discharging"},
    {2, QT_TRANSLATE_NOOP("UIDemo01", "升级失败！文件太大"), "the image is too large"},
    {3, QT_TRANSLATE_NOOP("UIDemo01", "升级失败！受保护"), "the board is protected"},
};
const char* const UNKNOWN_REASON = QT_TRANSLATE_NOOP("UIDemo01", "升级失败！未知原因");

// Returns null for a status without an entry, and both text functions then fall back to general
// wording.
const Refusal* knownRefusal(uint8_t status) {
    for (const Refusal& refusal : REFUSALS) {
        if (refusal.status == status)
            return &refusal;
    }
    return nullptr;
}

QString windowText(const char* source) {
    return QCoreApplication::translate("UIDemo01", source);
}

Step refused(uint8_t status) {
    Step step;
    step.kind = Step::Refused;
    step.status = status;
    return step;
}

Step send(Packet packet, const char* logLine = nullptr) {
    Step step;
    step.kind = Step::SendPacket;
    step.packet = std::move(packet);
    step.logLine = logLine;
    return step;
}

} // namespace

Step afterAnnouncementReply(const uint8_t* frame, const Image& image) {
    // Byte 3 holds the length of the reply's data. A reply too short to carry a status gives a
    // default Step, so no byte beyond the data is taken for one.
    if (frame[3] < ANNOUNCEMENT_REPLY_LENGTH)
        return {};
    const uint8_t status = frame[STATUS_BYTE];
    if (status != STATUS_ACCEPTED)
        return refused(status);
    return send(image.packet(1));
}

// A refusal ends the transfer whatever packet the reply names next: going on silently would leave
// a failed upgrade looking like a finished one.
Step afterPacketReply(const uint8_t* frame, const Image& image) {
    if (frame[3] < PACKET_REPLY_LENGTH)
        return {};
    const uint8_t status = frame[STATUS_BYTE];
    const uint16_t next = protocol::readU16(frame + NEXT_PACKET_BYTE);
    if (status != STATUS_ACCEPTED)
        return refused(status);
    // Packet numbers start at 1, so 0 is free to mean that the board wants nothing more.
    if (next == 0) {
        Step step;
        step.kind = Step::Finished;
        return step;
    }
    // With 157 packets, a reply naming 157 sends the short last one. A reply naming 158 gets
    // packet 0 with 64 zero bytes, because Image::packet() has no such packet.
    if (next == image.packetCount())
        return send(image.packet(next), "last packet");
    if (next > image.packetCount())
        return send(image.packet(next), "over, 0 packet");
    return send(image.packet(next));
}

QString refusalMessage(uint8_t status) {
    if (const Refusal* refusal = knownRefusal(status))
        return windowText(refusal->message);
    // Status 9 gives the general text followed by (9), so the number can still be reported.
    return QStringLiteral("%1(%2)").arg(windowText(UNKNOWN_REASON)).arg(status);
}

QString refusalReason(uint8_t status) {
    const Refusal* refusal = knownRefusal(status);
    const QString reason = refusal ? QLatin1String(refusal->reason) : QStringLiteral("reason unspecified");
    return QStringLiteral("the board refused the upgrade: %1 (status %2)").arg(reason).arg(status);
}

QString malformedReplyMessage() {
    return windowText(UNKNOWN_REASON);
}

void queueAnnouncement(SerialPortManager& link, uint8_t address, const Image& image) {
    link.WriteOtaTotal(address, image.size(), image.crc(), image.sum());
}

void queuePacket(SerialPortManager& link, uint8_t address, const Packet& packet) {
    // The length fits one byte because a packet holds at most 64 bytes.
    link.WriteOtaData(address, packet.number, static_cast<uint8_t>(packet.bytes.size()),
                      reinterpret_cast<const uint8_t*>(packet.bytes.constData()));
}

} // namespace firmware
