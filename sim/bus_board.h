#pragma once

#include <cstdint>

// What tells the boards of one simulated bus apart: each has a pack of its own and a parameter
// image of its own, both derived from its address.
namespace busboard {

// The seed of the pack behind the board at address, from the seed of the whole bus.
uint32_t seedFor(uint32_t busSeed, uint8_t address);
// Makes a template image the board's own: a serial number that names the address, and a series
// count from a mix of common packs, the pack voltages scaled to it so that no pack protection
// trips on the new count.
void personalise(uint8_t address, uint8_t* image);

} // namespace busboard
