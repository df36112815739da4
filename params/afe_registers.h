#pragma once

#include <QStringList>
#include <cstdint>

// The board keeps a copy of its front-end chip's configuration registers in its EEPROM; the host
// only writes them to the log, by name.
namespace afe {

// The 31 lines of the register dump of a 512-byte image: an opening line, one line per register,
// a closing line.
QStringList registerDumpLines(const uint8_t* image);
// The name of register 0 to AFE_REGISTER_COUNT - 1, as the dump prints it.
QString registerName(int index);

} // namespace afe

void DumpAfeRegisters(const uint8_t* image);
