#pragma once

#include <QByteArray>
#include <QList>

// Cuts frames out of a byte stream that may arrive in any chunking: it resynchronises on the
// start byte and drops whatever is not a complete frame with its end bytes and checksum.
class FrameReceiver {
public:
    QList<QByteArray> push(const QByteArray& bytes);
    // Forgets a partly received frame (the line went quiet in the middle of it).
    void clear() { buffer.clear(); }
    bool hasPartialFrame() const { return !buffer.isEmpty(); }

private:
    bool frameAtStartIsValid(int dataLength) const;

    QByteArray buffer;
};
