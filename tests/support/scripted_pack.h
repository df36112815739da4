#pragma once

#include "link/protocol.h"
#include "monitor/live_data.h"
#include "support/pty_pair.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <memory>

// A board on a pseudo-terminal whose parameter EEPROM and readings the test sets: it answers block
// reads from its EEPROM, keeps what write requests carry, and reads its cells, sensors and current
// as they are set, so that each calibration's arithmetic can be checked against what the board
// ends up holding. Every other request gets a reply of its length, all zero. Requests are answered
// as they arrive.
class ScriptedPack {
public:
    ScriptedPack() {
        for (int i = 0; i < protocol::EEPROM_SIZE; ++i)
            eeprom[i] = static_cast<char>(i * 7 + 3);
        cells.fill(3000);
        temperatures.fill(20);
        if (!pty.isValid())
            return;
        requests = std::make_unique<QSocketNotifier>(pty.masterDescriptor(), QSocketNotifier::Read);
        QObject::connect(requests.get(), &QSocketNotifier::activated, requests.get(), [this] { serve(); });
    }

    bool isValid() const { return pty.isValid(); }
    QString portPath() const { return pty.slavePath(); }
    uint16_t u16At(int offset) const { return protocol::readU16(bytesOf(eeprom) + offset); }
    void setU16(int offset, uint16_t value) {
        protocol::writeU16(reinterpret_cast<uint8_t*>(eeprom.data()) + offset, value);
    }

    QByteArray eeprom{protocol::EEPROM_SIZE, '\0'};
    livedata::CellVoltages cells{};
    livedata::Temperatures temperatures{};
    int32_t currentMa = 3000;

private:
    // Answers every whole request frame the program has written since the last call.
    void serve() {
        const QByteArray stream = pty.received();
        while (consumed + protocol::FRAME_OVERHEAD <= stream.size()) {
            const int length = static_cast<uint8_t>(stream.at(consumed + 3));
            const int size = length + protocol::FRAME_OVERHEAD;
            if (consumed + size > stream.size())
                return;
            const QByteArray frame = stream.mid(consumed, size);
            consumed += size;
            const auto address = static_cast<uint8_t>(frame.at(1));
            const auto command = static_cast<uint8_t>(frame.at(2));
            pty.send(protocol::buildFrame(address, command,
                                          answer(command, frame.mid(protocol::HEADER_SIZE, length))));
        }
    }

    QByteArray answer(uint8_t command, const QByteArray& data) {
        switch (command) {
        case CMD_READ_EEPROM:
            return eeprom.mid(protocol::readU16(bytesOf(data)), protocol::EEPROM_BLOCK_SIZE);
        case CMD_WRITE_EEPROM:
            eeprom.replace(protocol::readU16(bytesOf(data) + 1), data.size() - 3, data.mid(3));
            return QByteArray(1, '\0');
        case CMD_READ_VOL_1_12:
            return cellBytes(0, livedata::CELLS_PER_BLOCK);
        case CMD_READ_VOL_13_24:
            return cellBytes(livedata::CELLS_PER_BLOCK, livedata::CELLS_PER_BLOCK);
        case CMD_READ_VOL_25_32:
            return cellBytes(2 * livedata::CELLS_PER_BLOCK, 8) + QByteArray(4, '\0');
        case CMD_READ_ZH_IC:
            return QByteArray(livedata::CHIP_STATE_BYTES, '\0') +
                   QByteArray(reinterpret_cast<const char*>(temperatures.data()),
                              livedata::TEMPERATURE_SENSORS);
        case CMD_READ_CURRENT_BA: {
            QByteArray reply(protocol::requiredReplyLength(command), '\0');
            protocol::writeU32(reinterpret_cast<uint8_t*>(reply.data()), static_cast<uint32_t>(currentMa));
            return reply;
        }
        default:
            break;
        }
        const int length = protocol::requiredReplyLength(command);
        return QByteArray(length == protocol::ANY_LENGTH ? 1 : length, '\0');
    }

    QByteArray cellBytes(int first, int count) const {
        QByteArray bytes(2 * count, '\0');
        for (int k = 0; k < count; ++k)
            protocol::writeU16(reinterpret_cast<uint8_t*>(bytes.data()) + 2 * k, cells[first + k]);
        return bytes;
    }

    static const uint8_t* bytesOf(const QByteArray& bytes) {
        return reinterpret_cast<const uint8_t*>(bytes.constData());
    }

    PtyPair pty;
    std::unique_ptr<QSocketNotifier> requests;
    int consumed = 0;
};
