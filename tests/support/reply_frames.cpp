/*
 * Fills reply data of the length the protocol requires for a command and has buildFrame wrap it.
 */
#include "support/reply_frames.h"

namespace replyframes {

QByteArray zeroReply(uint8_t command, uint8_t address) {
    const int length = protocol::requiredReplyLength(command);
    return protocol::buildFrame(address, command,
                                QByteArray(length == protocol::ANY_LENGTH ? 1 : length, '\0'));
}

QByteArray versionReply(const QByteArray& text, uint8_t address) {
    QByteArray data(protocol::requiredReplyLength(CMD_READ_VERSION), '\0');
    // The first byte gives the text's length. The replacement overwrites as many zeros as it
    // inserts, so the data keeps its size.
    data[0] = static_cast<char>(text.size());
    data.replace(1, text.size(), text);
    return protocol::buildFrame(address, CMD_READ_VERSION, data);
}

} // namespace replyframes
