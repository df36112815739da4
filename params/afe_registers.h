#pragma once

#include <QStringList>
#include <cstdint>

// The board keeps a copy of its front-end chip's configuration registers in its EEPROM; the host
// only writes them to the log, by name.
namespace afe {

// The 31 lines of the register dump of a 512-byte image: an opening line, one line per register,
// a closing line.
QStringList registerDumpLines(const uint8_t* image);

} // namespace afe

void DumpAfeRegisters(const uint8_t* image);
