#pragma once

#include <QByteArray>
#include <cstdint>

// A firmware request the board answers wrongly on purpose, so that the host's side can be tested.
struct FirmwareMisstep {
    enum Kind {
        None,
        AskAgain,         // the packet is not taken and asked for again
        AskBeyond,        // the packet is not taken and one past the last is asked for
        Refuse,           // status `status`; a packet reply names next packet 0, the transfer ends
        RefuseNamingNext, // status `status`, the packet reply naming the packet still wanted
    };
    Kind kind = None;
    uint8_t status = 0;
};

// The board's side of a firmware transfer. An announcement (size, CRC-8, sum) is accepted or
// refused with a status; after that the board asks for packets 1 to n in order, one reply per
// packet, and once the last one is in it checks CRC-8 and sum over what it received and answers
// "next packet 0" with the verdict.
class FirmwareReceiver {
public:
    static constexpr uint8_t STATUS_ACCEPTED = 0;
    static constexpr uint8_t STATUS_TOO_LARGE = 2;
    static constexpr uint8_t STATUS_CHECK_FAILED = 4;
    static constexpr uint8_t STATUS_NOT_ANNOUNCED = 5;
    static constexpr uint32_t MAX_IMAGE_SIZE = 256 * 1024;

    // Status every announcement gets: 0 to accept, anything else to refuse.
    void setAnnouncementStatus(uint8_t status) { refusal = status; }

    // Reply data for an announcement (data bytes of the request) and for one packet.
    QByteArray announce(const QByteArray& request, const FirmwareMisstep& misstep = {});
    QByteArray receivePacket(const QByteArray& request, const FirmwareMisstep& misstep = {});

    bool isReceiving() const { return expectedPacket != 0; }
    // The image of the last transfer that passed its checks.
    const QByteArray& lastImage() const { return completedImage; }

private:
    QByteArray packetReply(uint8_t status, uint16_t nextPacket) const;
    QByteArray misstepReply(const FirmwareMisstep& misstep);
    int packetCount() const;
    int packetLength(int packet) const;
    QByteArray finish();

    uint8_t refusal = STATUS_ACCEPTED;
    uint32_t imageSize = 0;
    uint8_t expectedCrc = 0;
    uint16_t expectedSum = 0;
    int expectedPacket = 0; // 0 while no transfer runs
    QByteArray received;
    QByteArray completedImage;
};
