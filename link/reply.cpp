/*
 * Fills a reply from a frame of at least three bytes.
 */
#include "link/reply.h"

Reply Reply::fromFrame(const QByteArray& frame) {
    Reply reply;
    reply.frame = frame;
    reply.address = static_cast<uint8_t>(frame.at(1));
    reply.command = static_cast<uint8_t>(frame.at(2));
    return reply;
}
