#include "sim/reply_shaper.h"

#include "link/protocol.h"

#include <algorithm>

QList<Transmission> ReplyShaper::shape(const QByteArray& request, QByteArray reply,
                                       const FaultSelection& faults) {
    const bool repeated = heardBefore(request);
    if (reply.isEmpty() || faults.has(Fault::Silent) || faults.has(Fault::Drop))
        return {};
    if (faults.has(Fault::RetryOnly) && !repeated)
        return {};
    if (faults.has(Fault::Corrupt))
        corrupt(reply);
    if (faults.has(Fault::FirstBadSum))
        spoilChecksum(reply);
    const QByteArray frame = reply;
    if (faults.has(Fault::Noise))
        reply.prepend(noise());
    if (!held.isEmpty()) {
        reply.prepend(held);
        held.clear();
    } else if (faults.has(Fault::Glue)) {
        held = reply;
        return {};
    }
    QList<Transmission> writes =
        faults.has(Fault::Split) ? split(reply, faults.splitGapMs) : QList<Transmission>{{reply, 0}};
    // A board that repeats itself sends the second copy in the same write as the end of the first.
    if (faults.has(Fault::Repeat))
        writes.last().bytes += frame;
    // The line sends in order, so every later reply waits behind a delayed one, as the replies of
    // a busy board do.
    if (faults.has(Fault::Delay) || faults.has(Fault::Late))
        writes.first().delayMs += faults.delayMs;
    return writes;
}

// Whether this request is the same as the one before it (the host repeating it).
bool ReplyShaper::heardBefore(const QByteArray& request) {
    const bool repeated = request == previousRequest;
    previousRequest = request;
    return repeated;
}

void ReplyShaper::corrupt(QByteArray& frame) {
    const int index = randomBetween(0, frame.size() - 1);
    frame[index] = static_cast<char>(~static_cast<uint8_t>(frame[index]));
}

void ReplyShaper::spoilChecksum(QByteArray& frame) {
    constexpr int TRAILER = 4; // checksum lo, hi, CR, LF
    if (frame.size() >= protocol::FRAME_OVERHEAD)
        frame[frame.size() - TRAILER] = static_cast<char>(frame[frame.size() - TRAILER] ^ 0x01);
}

// Line noise never holds a start byte, so a receiver that skips to the next start byte recovers.
QByteArray ReplyShaper::noise() {
    QByteArray bytes(randomBetween(1, MAX_NOISE_BYTES), '\0');
    for (char& byte : bytes) {
        do {
            byte = static_cast<char>(randomBetween(0, 255));
        } while (static_cast<uint8_t>(byte) == protocol::START_BYTE);
    }
    return bytes;
}

QList<Transmission> ReplyShaper::split(const QByteArray& bytes, int gapMs) {
    if (bytes.size() < 2)
        return {{bytes, 0}};
    const int chunks = randomBetween(2, std::min(MAX_CHUNKS, static_cast<int>(bytes.size())));
    QList<int> cuts;
    while (cuts.size() < chunks - 1) {
        const int cut = randomBetween(1, bytes.size() - 1);
        if (!cuts.contains(cut))
            cuts.append(cut);
    }
    std::sort(cuts.begin(), cuts.end());
    cuts.append(bytes.size());
    QList<Transmission> writes;
    int begin = 0;
    for (int cut : cuts) {
        writes.append({bytes.mid(begin, cut - begin), writes.isEmpty() ? 0 : gapMs});
        begin = cut;
    }
    return writes;
}

int ReplyShaper::randomBetween(int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(rng);
}
