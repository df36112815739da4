/*
 * Collects bytes in a buffer and cuts out each frame once it is complete. Every pass of the loop
 * drops the bytes before the next start byte and then takes a valid frame, skips a false start or
 * stops to wait for more input.
 */
#include "sim/frame_receiver.h"

#include "link/protocol.h"

QList<QByteArray> FrameReceiver::push(const QByteArray& bytes) {
    buffer.append(bytes);
    QList<QByteArray> frames;
    for (;;) {
        const int start = buffer.indexOf(static_cast<char>(protocol::START_BYTE));
        if (start < 0) {
            buffer.clear();
            break;
        }
        buffer.remove(0, start);
        if (buffer.size() < protocol::HEADER_SIZE)
            break;
        // Read as unsigned, as a length of 200 would otherwise become -56.
        const int dataLength = static_cast<uint8_t>(buffer[3]);
        const int frameSize = dataLength + protocol::FRAME_OVERHEAD;
        if (buffer.size() < frameSize)
            break;
        if (frameAtStartIsValid(dataLength)) {
            frames.append(buffer.left(frameSize));
            buffer.remove(0, frameSize);
        } else {
            // Drops only the start byte, because a real frame may begin within the bytes just
            // examined.
            buffer.remove(0, 1);
        }
    }
    return frames;
}

bool FrameReceiver::frameAtStartIsValid(int dataLength) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(buffer.constData());
    const int end = protocol::HEADER_SIZE + dataLength;
    if (bytes[end + 2] != protocol::END_CR || bytes[end + 3] != protocol::END_LF)
        return false;
    // The sum skips the start byte and covers the dataLength + 3 bytes after it.
    return protocol::checksum(bytes + 1, dataLength + 3) == protocol::readU16(bytes + end);
}
