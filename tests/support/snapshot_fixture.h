#pragma once

#include "diagnostics/support_snapshot.h"

#include <QByteArray>
#include <cstdint>

// Support snapshots whose replies tell their read cycles apart.
namespace snapshotfixture {

// A reply frame of command with data of its reply length (one byte for a switch), a pattern that
// differs with seed.
QByteArray replyFrame(uint8_t command, int seed, uint8_t address = protocol::DEFAULT_ADDRESS);
// A snapshot of `cycles` read cycles: every live reply and an EEPROM block each, all different from
// cycle to cycle, parameters of a pattern, the version reply of "KLV-TEST-9.9".
SupportSnapshot recordedSnapshot(int cycles);

} // namespace snapshotfixture
