/*
 * Builds request frames and holds the byte-level rules that sending and receiving share. One table
 * ties each command code to its reply length and log name, and the lookups all go through it.
 * Multi-byte numbers travel low byte first, in the checksum as in the data. Nothing here keeps
 * state.
 */
#include "link/protocol.h"

namespace protocol {

namespace {

struct CommandInfo {
    uint8_t code;
    int replyLength;
    const char* name;
};

// A code missing here counts as unknown, so a new command needs a row as well as its enum value.
constexpr CommandInfo COMMANDS[] = {
    {CMD_READ_VOL_1_12, 24, "CMD_READ_VOL_1_12"},
    {CMD_READ_VOL_13_24, 24, "CMD_READ_VOL_13_24"},
    {CMD_READ_VOL_25_32, 20, "CMD_READ_VOL_25_32"},
    {CMD_READ_ZH_IC, 16, "CMD_READ_ZH_IC"},
    {CMD_READ_VERSION, 16, "CMD_READ_VERSION"},
    {CMD_READ_CURRENT_BA, 24, "CMD_READ_CURRENT_BA"},
    {CMD_READ_CAPACITOR, 24, "CMD_READ_CAPACITOR"},
    {CMD_BALANCE_SWITCH, ANY_LENGTH, "CMD_BALANCE_SWITCH"},
    {CMD_HEAT_SWITCH, ANY_LENGTH, "CMD_HEAT_SWITCH"},
    {CMD_ID_WRITE_OTA_TOTAL, ANY_LENGTH, "CMD_ID_WRITE_OTA_TOTAL"},
    {CMD_ID_WRITE_OTA_DATA, ANY_LENGTH, "CMD_ID_WRITE_OTA_DATA"},
    {CMD_READ_EEPROM, 16, "CMD_READ_EEPROM"},
    {CMD_WRITE_EEPROM, ANY_LENGTH, "CMD_WRITE_EEPROM"},
};

const CommandInfo* findCommand(uint8_t code) {
    for (const CommandInfo& info : COMMANDS) {
        if (info.code == code)
            return &info;
    }
    return nullptr;
}

} // namespace

bool isKnownCommand(uint8_t code) {
    return findCommand(code) != nullptr;
}

bool isValidAddress(uint8_t address) {
    return address >= MIN_ADDRESS && address <= MAX_ADDRESS;
}

// An unknown code also gives ANY_LENGTH; only isKnownCommand tells the two cases apart.
int requiredReplyLength(uint8_t code) {
    const CommandInfo* info = findCommand(code);
    return info ? info->replyLength : ANY_LENGTH;
}

const char* commandName(uint8_t code) {
    const CommandInfo* info = findCommand(code);
    return info ? info->name : "";
}

uint16_t checksum(const uint8_t* addressToDataEnd, int count) {
    uint16_t sum = 0;
    for (int i = 0; i < count; ++i)
        sum = static_cast<uint16_t>(sum + addressToDataEnd[i]);
    return sum;
}

// The data length must fit the single byte N. Address 0x16, command 0x28 and one zero byte give 9
// bytes: 3B 16 28 01 00 3F 00 0D 0A.
QByteArray buildFrame(uint8_t address, uint8_t command, const QByteArray& data) {
    const int n = data.size();
    Q_ASSERT(n <= MAX_DATA_LENGTH);
    QByteArray frame(n + FRAME_OVERHEAD, '\0');
    auto* bytes = reinterpret_cast<uint8_t*>(frame.data());
    bytes[0] = START_BYTE;
    bytes[1] = address;
    bytes[2] = command;
    bytes[3] = static_cast<uint8_t>(n);
    std::copy(data.constBegin(), data.constEnd(), frame.begin() + HEADER_SIZE);
    // The sum skips the start byte and covers address, command, N and data, hence n + 3 bytes.
    writeU16(bytes + HEADER_SIZE + n, checksum(bytes + 1, n + 3));
    bytes[HEADER_SIZE + n + 2] = END_CR;
    bytes[HEADER_SIZE + n + 3] = END_LF;
    return frame;
}

uint16_t readU16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

uint32_t readU32(const uint8_t* p) {
    // Each byte is widened before its shift, since 0x80 or more moved up 24 bits overflows a
    // signed int.
    return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) |
           (static_cast<uint32_t>(p[2]) << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

void writeU16(uint8_t* p, uint16_t value) {
    p[0] = static_cast<uint8_t>(value);
    p[1] = static_cast<uint8_t>(value >> 8);
}

void writeU32(uint8_t* p, uint32_t value) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<uint8_t>(value >> (8 * i));
}

} // namespace protocol
