#pragma once

#include <cstdint>

namespace defaultparameters {

// Fills the 512 bytes with the parameter set the board starts from when no file is given: the
// bytes of the shipped template default.bin.
void fill(uint8_t* image);

} // namespace defaultparameters
