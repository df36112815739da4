#pragma once

#include <QByteArray>
#include <cstdint>

// Frame layout shared by requests and replies:
//   3B | address | command | N | data[N] | checksum lo, hi | 0D 0A
// The checksum is the 16-bit wrapping sum of address, command, N and the data bytes.

enum Command : uint8_t {
    CMD_READ_VOL_1_12 = 0x24,
    CMD_READ_VOL_13_24 = 0x25,
    CMD_READ_VOL_25_32 = 0x26,
    CMD_READ_ZH_IC = 0x27,
    CMD_READ_VERSION = 0x28,
    CMD_READ_CURRENT_BA = 0x2A,
    CMD_READ_CAPACITOR = 0x2B,
    CMD_BALANCE_SWITCH = 0x40,
    CMD_HEAT_SWITCH = 0x41,
    CMD_ID_WRITE_OTA_TOTAL = 0x77,
    CMD_ID_WRITE_OTA_DATA = 0x78,
    CMD_READ_EEPROM = 0xEA,
    CMD_WRITE_EEPROM = 0xEB,
};

namespace protocol {

// The bytes of a frame, an image or a packet as the decoders and the checksum take them.
inline const uint8_t* bytesOf(const QByteArray& data) {
    return reinterpret_cast<const uint8_t*>(data.constData());
}
inline uint8_t* bytesOf(QByteArray& data) {
    return reinterpret_cast<uint8_t*>(data.data());
}

constexpr uint8_t START_BYTE = 0x3B;
constexpr uint8_t END_CR = 0x0D;
constexpr uint8_t END_LF = 0x0A;
constexpr int FRAME_OVERHEAD = 8;
constexpr int HEADER_SIZE = 4;
constexpr int MAX_DATA_LENGTH = 255;
constexpr int MAX_FRAME_SIZE = MAX_DATA_LENGTH + FRAME_OVERHEAD;

constexpr uint8_t MIN_ADDRESS = 0x16;
constexpr uint8_t MAX_ADDRESS = 0x1E;
constexpr uint8_t DEFAULT_ADDRESS = 0x16;

constexpr int EEPROM_SIZE = 512;
constexpr int EEPROM_BLOCK_SIZE = 16;

// Every CMD_WRITE_EEPROM request carries this byte first; the board ignores writes without it.
constexpr uint8_t WRITE_GUARD = 0xA9;

constexpr uint8_t SWITCH_ON = 0x5A;
constexpr uint8_t SWITCH_OFF = 0xA5;
constexpr uint8_t SWITCH_QUERY = 0x00;
// Bit of data byte 0 of a heating or balancing reply that says the function is on.
constexpr uint8_t SWITCH_STATE_BIT = 0x10;

constexpr int OTA_PACKET_SIZE = 64;

// Data length a reply must have; ANY_LENGTH for the commands whose replies may be of any length.
constexpr int ANY_LENGTH = -1;

bool isKnownCommand(uint8_t code);
bool isValidAddress(uint8_t address);
int requiredReplyLength(uint8_t code);
const char* commandName(uint8_t code);

uint16_t checksum(const uint8_t* addressToDataEnd, int count);
QByteArray buildFrame(uint8_t address, uint8_t command, const QByteArray& data);

uint16_t readU16(const uint8_t* p);
uint32_t readU32(const uint8_t* p);
void writeU16(uint8_t* p, uint16_t value);
void writeU32(uint8_t* p, uint32_t value);

} // namespace protocol
