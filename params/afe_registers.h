#pragma once

#include <QStringList>
#include <cstdint>

// The board keeps a copy of its front-end chip's configuration registers in EEPROM bytes
// 0x100 to 0x11C; the host only writes them to the log, by name.
namespace afe {

constexpr int FIRST_REGISTER = 0x100;
constexpr int REGISTER_COUNT = 29;

// The 31 lines of the register dump of a 512-byte image: an opening line, one line per register,
// a closing line.
QStringList registerDumpLines(const uint8_t* image);

} // namespace afe

void DumpAfeRegisters(const uint8_t* image);
