/*
 * Plays the receiving end of a firmware transfer as a small state machine around expectedPacket.
 * announce() stores the size and both check values and sets it to 1, receivePacket() appends the
 * packet asked for and moves on, and finish() compares the checks and returns it to 0.
 * Announcements are answered with one status byte, packets with a status and the number of the
 * next packet. An image becomes visible through lastImage() only after both checks match.
 */
#include "sim/firmware_receiver.h"

#include "link/protocol.h"
#include "upgrade/firmware_checks.h"

#include <algorithm>

using protocol::bytesOf;

namespace {

constexpr int ANNOUNCEMENT_LENGTH = 7; // size, CRC-8, sum; the padding is not needed
constexpr int PACKET_HEADER = 2;

} // namespace

QByteArray FirmwareReceiver::announce(const QByteArray& request, const FirmwareMisstep& misstep) {
    // Done before any check, so even a refused announcement ends a transfer that was running.
    expectedPacket = 0;
    // The two Ask missteps concern packets only; an announcement carrying one is handled as usual.
    if (misstep.kind == FirmwareMisstep::Refuse || misstep.kind == FirmwareMisstep::RefuseNamingNext)
        return QByteArray(1, static_cast<char>(misstep.status));
    if (request.size() < ANNOUNCEMENT_LENGTH)
        return QByteArray(1, static_cast<char>(STATUS_NOT_ANNOUNCED));
    if (refusal != STATUS_ACCEPTED)
        return QByteArray(1, static_cast<char>(refusal));
    imageSize = protocol::readU32(bytesOf(request));
    // An empty image has no packets, so packet 1 could never be the last one and the transfer
    // would not finish.
    if (imageSize == 0 || imageSize > MAX_IMAGE_SIZE)
        return QByteArray(1, static_cast<char>(STATUS_TOO_LARGE));
    expectedCrc = static_cast<uint8_t>(request[4]);
    expectedSum = protocol::readU16(bytesOf(request) + 5);
    received.clear();
    expectedPacket = 1;
    return QByteArray(1, static_cast<char>(STATUS_ACCEPTED));
}

// A packet other than the one asked for, or of the wrong length, is asked for again.
QByteArray FirmwareReceiver::receivePacket(const QByteArray& request, const FirmwareMisstep& misstep) {
    if (!isReceiving())
        return packetReply(STATUS_NOT_ANNOUNCED, 0);
    // Decided before the packet is looked at, so its content is not stored even when it is the
    // right one.
    if (misstep.kind != FirmwareMisstep::None)
        return misstepReply(misstep);
    if (request.size() < PACKET_HEADER)
        return packetReply(STATUS_ACCEPTED, static_cast<uint16_t>(expectedPacket));
    const int packet = protocol::readU16(bytesOf(request));
    const QByteArray content = request.mid(PACKET_HEADER);
    // Also covers a packet sent twice: with packet 4 expected, a second packet 3 is not appended
    // again and the reply names 4. The number is compared first, so packetLength() only sees a
    // packet within the image.
    if (packet != expectedPacket || content.size() != packetLength(packet))
        return packetReply(STATUS_ACCEPTED, static_cast<uint16_t>(expectedPacket));
    received.append(content);
    if (expectedPacket == packetCount())
        return finish();
    ++expectedPacket;
    return packetReply(STATUS_ACCEPTED, static_cast<uint16_t>(expectedPacket));
}

QByteArray FirmwareReceiver::misstepReply(const FirmwareMisstep& misstep) {
    const auto wanted = static_cast<uint16_t>(expectedPacket);
    switch (misstep.kind) {
    case FirmwareMisstep::AskBeyond:
        // expectedPacket is left alone, so the host can still carry on with the right packet. The
        // cap keeps the number within its 16-bit field.
        return packetReply(STATUS_ACCEPTED, static_cast<uint16_t>(std::min(packetCount() + 1, 0xFFFF)));
    case FirmwareMisstep::Refuse:
        expectedPacket = 0;
        return packetReply(misstep.status, 0);
    case FirmwareMisstep::RefuseNamingNext:
        // Unlike Refuse, this keeps the transfer open, and the packet named is still accepted
        // afterwards.
        return packetReply(misstep.status, wanted);
    case FirmwareMisstep::AskAgain:
    case FirmwareMisstep::None:
        break;
    }
    return packetReply(STATUS_ACCEPTED, wanted);
}

QByteArray FirmwareReceiver::finish() {
    // The transfer is over whatever the verdict; after a failed check completedImage still holds
    // the last good image.
    expectedPacket = 0;
    const bool intact =
        firmware::crc8(received) == expectedCrc && firmware::additiveSum(received) == expectedSum;
    if (intact)
        completedImage = received;
    return packetReply(intact ? STATUS_ACCEPTED : STATUS_CHECK_FAILED, 0);
}

QByteArray FirmwareReceiver::packetReply(uint8_t status, uint16_t nextPacket) const {
    QByteArray reply(3, '\0');
    reply[0] = static_cast<char>(status);
    protocol::writeU16(reinterpret_cast<uint8_t*>(reply.data()) + 1, nextPacket);
    return reply;
}

int FirmwareReceiver::packetCount() const {
    // Rounds up: one byte more than two full packets makes three.
    return static_cast<int>((imageSize + protocol::OTA_PACKET_SIZE - 1) / protocol::OTA_PACKET_SIZE);
}

int FirmwareReceiver::packetLength(int packet) const {
    // Packets count from 1, so packet 1 starts at offset 0; the last one holds just what remains
    // of the image.
    const int offset = (packet - 1) * protocol::OTA_PACKET_SIZE;
    return std::min<int>(protocol::OTA_PACKET_SIZE, static_cast<int>(imageSize) - offset);
}
