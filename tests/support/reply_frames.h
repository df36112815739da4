#pragma once

#include "link/protocol.h"

#include <QByteArray>
#include <cstdint>

// Reply frames as a board sends them, for tests that play the board themselves.
namespace replyframes {

// A reply to the command with data of its required length (one byte where any length goes), every
// byte zero.
QByteArray zeroReply(uint8_t command, uint8_t address = protocol::DEFAULT_ADDRESS);
// The reply to the version request of a board whose version text is `text`, at most 15 characters;
// an empty text is a board that gives no version.
QByteArray versionReply(const QByteArray& text = QByteArray(), uint8_t address = protocol::DEFAULT_ADDRESS);

} // namespace replyframes
