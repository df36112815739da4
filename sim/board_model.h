#pragma once

#include "link/protocol.h"
#include "sim/firmware_receiver.h"
#include "sim/frame_receiver.h"
#include "sim/pack_simulation.h"
#include "sim/snapshot_replay.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <optional>

// One valid request frame addressed to the board and the reply frame it gave (empty when the
// board stays silent, as it does for requests it cannot carry out).
struct Exchange {
    QByteArray request;
    QByteArray reply;
};

// The battery management board as its bus partner sees it: a parameter EEPROM, a pack whose
// values move with time, the heating and balancing switches and the firmware receiver. No I/O:
// bytes go in, reply frames come out, and time moves only through advance().
class BoardModel {
public:
    static constexpr const char* VERSION_TEXT = "KLV-BMS-2.3.1";
    // A frame that stops arriving for this long is given up.
    static constexpr int PARTIAL_FRAME_TIMEOUT_MS = 200;

    explicit BoardModel(uint32_t seed = 1);

    void setAddress(uint8_t address) { ownAddress = address; }
    uint8_t address() const { return ownAddress; }
    // Loads a parameter file (EepromFile format); false leaves the EEPROM as it was.
    // Takes a parameter file of exactly 1024 hexadecimal digits (white space around them aside);
    // anything else is refused with the reason in error and leaves the memory as it was.
    bool loadEeprom(const QString& path, QString* error);
    const uint8_t* eeprom() const { return memory; }
    void loadImage(const uint8_t* image) { std::copy_n(image, protocol::EEPROM_SIZE, memory); }
    // From now on the board of a support snapshot: its parameters (writes change this copy), its
    // version and its recorded read cycles in place of the simulated pack's live replies.
    void serveSnapshot(const BoardRecord& board);
    // Puts back what the last EEPROM write replaced, as a board does that acknowledges a write it
    // never stores.
    void forgetLastWrite();
    void setFirmwareStatus(uint8_t status) { firmware.setAnnouncementStatus(status); }
    const FirmwareReceiver& firmwareReceiver() const { return firmware; }

    void advance(int ms);
    // Every complete valid request addressed to the board among the bytes, in order, answered.
    QList<Exchange> receive(const QByteArray& bytes);
    // The same requests, not yet answered; reply() answers one (empty when the board stays silent).
    QList<QByteArray> takeRequests(const QByteArray& bytes);
    QByteArray reply(const QByteArray& request, const FirmwareMisstep& misstep = {});

    PackMeasurements measure() const { return pack.measure(memory); }
    // Constant current, no measurement noise: the bench a calibration needs.
    void holdSteady(double currentMa) { pack.holdSteady(currentMa); }
    // Cell counted from 0.
    void setCellResistance(int cell, double milliohms) { pack.setCellResistance(cell, milliohms); }
    void setLoadSteps(double swingMa) { pack.setLoadSteps(swingMa); }
    bool isBalancing() const { return pack.balancingEnabled(); }
    bool isHeating() const { return heating; }

private:
    using Data = std::optional<QByteArray>;

    Data answer(uint8_t command, const QByteArray& data, const FirmwareMisstep& misstep);
    Data readCells(int firstCell) const;
    Data readLastCells() const;
    Data readChipState() const;
    Data readVersion() const;
    Data readCurrent() const;
    Data readCapacity() const;
    Data switchBalancing(const QByteArray& data);
    Data switchHeating(const QByteArray& data);
    Data readEeprom(const QByteArray& data) const;
    Data writeEeprom(const QByteArray& data);

    uint8_t ownAddress = protocol::DEFAULT_ADDRESS;
    uint8_t memory[protocol::EEPROM_SIZE] = {};
    PackSimulation pack;
    std::optional<SnapshotReplay> replay;
    FirmwareReceiver firmware;
    FrameReceiver frames;
    bool heating = false;
    int lastWriteOffset = 0;
    QByteArray lastWriteReplaced;
    int64_t nowMs = 0;
    int64_t lastBytesMs = 0;
};
