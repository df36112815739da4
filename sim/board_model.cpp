/*
 * Plays a board at the protocol level: it picks the requests addressed to it out of a byte stream
 * and answers them from its EEPROM memory, the simulated pack and the firmware update.
 * takeRequests finds the frames, reply wraps in a frame whatever answer returns for the command,
 * and no data means silence. The memory is shared state: the pack advances with it and the
 * protection flags are evaluated from it, so a parameter write can change later readings. Time
 * moves only through advance.
 */
#include "sim/board_model.h"

#include "sim/default_parameters.h"
#include "sim/eeprom_layout.h"
#include "sim/protection_flags.h"

#include <QFile>
#include <algorithm>
#include <cctype>
#include <cstring>

using protocol::bytesOf;

namespace {

constexpr int CELLS_PER_BLOCK = 12;
// Counted from zero: the blocks hold cells 0 to 11, 12 to 23 and 24 to 31.
constexpr int LAST_BLOCK_FIRST_CELL = 24;
constexpr int LAST_BLOCK_CELLS = 8;
constexpr int VERSION_FIELD = 16;
constexpr int WRITE_HEADER = 3; // guard byte and offset

QByteArray cellBlock(const PackMeasurements& m, int firstCell, int count, int size) {
    // Zeros fill whatever the cells leave free, such as the place of the balance mask in the last
    // block. The size must be at least two bytes per cell.
    QByteArray data(size, '\0');
    for (int k = 0; k < count; ++k)
        protocol::writeU16(bytesOf(data) + 2 * k, m.cells[firstCell + k]);
    return data;
}

} // namespace

BoardModel::BoardModel(uint32_t seed) : pack(seed) {
    defaultparameters::fill(memory);
}

// Replaces the memory only after every check has passed, so a failed load leaves the parameters as
// they were. The error pointer must be valid, as each failure writes its text there.
bool BoardModel::loadEeprom(const QString& path, QString* error) {
    QFile file(path);
    if (!file.exists()) {
        *error = QStringLiteral("%1: no such file").arg(path);
        return false;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1: %2").arg(path, file.errorString());
        return false;
    }
    // Trimming allows a line break at the end of the file; white space between the digits still
    // makes it invalid.
    const QByteArray digits = file.readAll().trimmed();
    // Checked beforehand because fromHex skips characters that are not hexadecimal, which would
    // shorten the result and shift the bytes after them. The cast is needed since isxdigit is
    // undefined for negative values.
    const bool allHex = std::all_of(digits.begin(), digits.end(),
                                    [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
    if (digits.size() != 2 * protocol::EEPROM_SIZE || !allHex) {
        *error = QStringLiteral("%1: a parameter file holds exactly %2 hexadecimal digits")
                     .arg(path)
                     .arg(2 * protocol::EEPROM_SIZE);
        return false;
    }
    const QByteArray bytes = QByteArray::fromHex(digits);
    std::copy(bytes.begin(), bytes.end(), memory);
    return true;
}

void BoardModel::serveSnapshot(const BoardRecord& board) {
    // The recorded parameters also go into the memory, since commands the replay has no answer for
    // are served by the model.
    loadImage(board.parameters.data());
    replay.emplace(board);
}

void BoardModel::advance(int ms) {
    // The same clock drives the pack and the timeout for partial frames.
    nowMs += ms;
    pack.advance(ms, memory);
}

QList<Exchange> BoardModel::receive(const QByteArray& bytes) {
    QList<Exchange> exchanges;
    for (const QByteArray& request : takeRequests(bytes))
        exchanges.append({request, reply(request)});
    return exchanges;
}

// Returns the complete frames addressed to this board, in order of arrival. Frames for other
// addresses are dropped without an answer, as on a shared bus.
QList<QByteArray> BoardModel::takeRequests(const QByteArray& bytes) {
    // After a long enough pause in model time, the start of an unfinished frame is thrown away, so
    // that it is not joined to the next request. Without an advance between two calls the pause is
    // zero and the pieces are joined.
    if (nowMs - lastBytesMs > PARTIAL_FRAME_TIMEOUT_MS)
        frames.clear();
    lastBytesMs = nowMs;
    QList<QByteArray> requests;
    for (const QByteArray& frame : frames.push(bytes)) {
        if (bytesOf(frame)[1] == ownAddress)
            requests.append(frame);
    }
    return requests;
}

QByteArray BoardModel::reply(const QByteArray& request, const FirmwareMisstep& misstep) {
    const auto* header = bytesOf(request);
    // The fourth header byte is the length of the data, so what follows the data in the frame is
    // not passed on.
    const Data data = answer(header[2], request.mid(protocol::HEADER_SIZE, header[3]), misstep);
    // An empty array stands for no reply. Data that is present but empty would still be sent as a
    // frame.
    return data ? protocol::buildFrame(ownAddress, header[2], *data) : QByteArray();
}

BoardModel::Data BoardModel::answer(uint8_t command, const QByteArray& data, const FirmwareMisstep& misstep) {
    // A recorded answer takes precedence over the model; a command without one falls through to
    // the switch below.
    if (replay) {
        if (Data recorded = replay->answer(command, data))
            return recorded;
    }
    switch (command) {
    case CMD_READ_VOL_1_12:
        return readCells(0);
    case CMD_READ_VOL_13_24:
        return readCells(CELLS_PER_BLOCK);
    case CMD_READ_VOL_25_32:
        return readLastCells();
    case CMD_READ_ZH_IC:
        return readChipState();
    case CMD_READ_VERSION:
        return readVersion();
    case CMD_READ_CURRENT_BA:
        return readCurrent();
    case CMD_READ_CAPACITOR:
        return readCapacity();
    case CMD_BALANCE_SWITCH:
        return switchBalancing(data);
    case CMD_HEAT_SWITCH:
        return switchHeating(data);
    case CMD_ID_WRITE_OTA_TOTAL:
        return firmware.announce(data, misstep);
    case CMD_ID_WRITE_OTA_DATA:
        return firmware.receivePacket(data, misstep);
    case CMD_READ_EEPROM:
        return readEeprom(data);
    case CMD_WRITE_EEPROM:
        return writeEeprom(data);
    // An unknown command is met with silence, just like a malformed EEPROM request.
    default:
        return std::nullopt;
    }
}

BoardModel::Data BoardModel::readCells(int firstCell) const {
    return cellBlock(measure(), firstCell, CELLS_PER_BLOCK, protocol::requiredReplyLength(CMD_READ_VOL_1_12));
}

BoardModel::Data BoardModel::readLastCells() const {
    const PackMeasurements m = measure();
    QByteArray data = cellBlock(m, LAST_BLOCK_FIRST_CELL, LAST_BLOCK_CELLS,
                                protocol::requiredReplyLength(CMD_READ_VOL_25_32));
    // The mask follows the eight cells of two bytes each, at byte 16.
    protocol::writeU32(bytesOf(data) + 2 * LAST_BLOCK_CELLS, m.balanceMask);
    return data;
}

// Eight state registers of the front-end chip, then the eight temperatures.
BoardModel::Data BoardModel::readChipState() const {
    const PackMeasurements m = measure();
    const FlagBytes flags = evaluateFlags(m, memory);
    // The masks keep the low five bits of the charge flags, the low six of the discharge flags and
    // the low two of the switch byte: charge flags of 0xE1 go out as 0x01.
    const uint8_t state[eeprom::SENSORS] = {memory[eeprom::AFE_CONF],
                                            static_cast<uint8_t>(flags.chargeProtection & 0x1F),
                                            static_cast<uint8_t>(flags.dischargeProtection & 0x3F),
                                            static_cast<uint8_t>(memory[eeprom::SWITCHES] & 0x03),
                                            memory[eeprom::AFE_BFLAG1],
                                            memory[eeprom::AFE_BFLAG2],
                                            0,
                                            0};
    QByteArray data(reinterpret_cast<const char*>(state), eeprom::SENSORS);
    for (int8_t t : m.temperatures)
        data.append(static_cast<char>(t));
    return data;
}

BoardModel::Data BoardModel::readVersion() const {
    QByteArray data(VERSION_FIELD, '\0');
    const QByteArray text(VERSION_TEXT);
    // The first byte is the length of the text. As many bytes are replaced as the text has, so the
    // field stays at 16 as long as the text fits in the other 15.
    data[0] = static_cast<char>(text.size());
    data.replace(1, text.size(), text);
    return data;
}

BoardModel::Data BoardModel::readCurrent() const {
    const PackMeasurements m = measure();
    const FlagBytes flags = evaluateFlags(m, memory);
    QByteArray data(protocol::requiredReplyLength(CMD_READ_CURRENT_BA), '\0');
    uint8_t* d = bytesOf(data);
    // A discharge or charge current below zero travels as two's complement: -1500 mA becomes
    // 0xFFFFFA24.
    protocol::writeU32(d, static_cast<uint32_t>(m.currentMa));
    protocol::writeU32(d + 4, m.packMv);
    // Bytes 8 to 11 are skipped and stay zero.
    protocol::writeU32(d + 12, m.remainingMah);
    d[16] = flags.chargeProtection;
    d[17] = flags.dischargeProtection;
    d[18] = flags.chargeWarning;
    d[19] = flags.dischargeWarning;
    d[20] = m.soc;
    return data;
}

BoardModel::Data BoardModel::readCapacity() const {
    QByteArray data(protocol::requiredReplyLength(CMD_READ_CAPACITOR), '\0');
    uint8_t* d = bytesOf(data);
    // Copied straight from the parameters, so the bytes keep their stored order and a write shows
    // in the next reply. Bytes 8 to 19 stay zero.
    std::memcpy(d, memory + eeprom::DESIGN_CAPACITY, 4);
    std::memcpy(d + 4, memory + eeprom::DESIGN_VOLTAGE, 4);
    std::memcpy(d + 20, memory + eeprom::PRODUCTION_DATE, 2);
    std::memcpy(d + 22, memory + eeprom::CYCLE_COUNT, 2);
    return data;
}

namespace {

// Applies a switch request byte to a state; any byte other than on and off only asks.
bool switched(bool state, const QByteArray& data) {
    if (data.isEmpty())
        return state;
    const auto request = static_cast<uint8_t>(data[0]);
    if (request == protocol::SWITCH_ON)
        return true;
    if (request == protocol::SWITCH_OFF)
        return false;
    return state;
}

QByteArray switchState(bool on) {
    return QByteArray(1, static_cast<char>(on ? protocol::SWITCH_STATE_BIT : 0));
}

} // namespace

BoardModel::Data BoardModel::switchBalancing(const QByteArray& data) {
    // The reply gives the state after the request was applied, so an empty request works as a
    // plain query.
    pack.setBalancingEnabled(switched(pack.balancingEnabled(), data));
    return switchState(pack.balancingEnabled());
}

BoardModel::Data BoardModel::switchHeating(const QByteArray& data) {
    heating = switched(heating, data);
    return switchState(heating);
}

BoardModel::Data BoardModel::readEeprom(const QByteArray& data) const {
    if (data.size() < 2)
        return std::nullopt;
    const int offset = protocol::readU16(bytesOf(data));
    // The block may begin at any offset, aligned or not, but must end within the memory; the last
    // valid offset is the size less one block.
    if (offset + protocol::EEPROM_BLOCK_SIZE > protocol::EEPROM_SIZE)
        return std::nullopt;
    return QByteArray(reinterpret_cast<const char*>(memory + offset), protocol::EEPROM_BLOCK_SIZE);
}

BoardModel::Data BoardModel::writeEeprom(const QByteArray& data) {
    if (data.size() < WRITE_HEADER || static_cast<uint8_t>(data[0]) != protocol::WRITE_GUARD)
        return std::nullopt;
    const int offset = protocol::readU16(bytesOf(data) + 1);
    const int count = data.size() - WRITE_HEADER;
    // A write may end exactly at the end of the memory. One that goes past it is refused whole,
    // with nothing changed.
    if (offset + count > protocol::EEPROM_SIZE)
        return std::nullopt;
    lastWriteOffset = offset;
    // The old bytes must be saved before the copy below overwrites them, as forgetLastWrite puts
    // them back.
    lastWriteReplaced = QByteArray(reinterpret_cast<const char*>(memory + offset), count);
    std::memcpy(memory + offset, data.constData() + WRITE_HEADER, count);
    return QByteArray(1, '\0');
}

void BoardModel::forgetLastWrite() {
    std::memcpy(memory + lastWriteOffset, lastWriteReplaced.constData(), lastWriteReplaced.size());
    // Once emptied, a second call copies nothing, so it can't undo changes made since.
    lastWriteReplaced.clear();
}
