#pragma once

#include <QString>
#include <cstdint>

class LinkSession;

// The whole parameter EEPROM over the session's link, block by block.
namespace eepromtransfer {

// Reads every block into the link's image; false with a one-line reason.
bool read(LinkSession& session, QString& error);
// Writes the 512 bytes of image; false with a one-line reason.
bool write(LinkSession& session, const uint8_t* image, QString& error);

} // namespace eepromtransfer
