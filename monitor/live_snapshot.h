#pragma once

#include "monitor/live_data.h"
#include "monitor/reply_router.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <array>
#include <cstdint>

// The board's live values, decoded from its replies as they come in: those of one read cycle, or
// the latest of each since the last failure.
class LiveSnapshot : private ReplyRoutes {
public:
    void take(const Reply& reply);
    // Command names of the replies of a read cycle not brought yet.
    QStringList missing() const;
    bool hasAnswered(uint8_t cmd) const { return answered.contains(cmd); }
    // Everything as one object; the cells that count are those of the image's series counts.
    QJsonObject toJson(const uint8_t* eepromImage) const;

    const livedata::CellVoltages& cellVoltages() const { return cells; }
    // Cells 1 to 12, 13 to 24 and 25 to 32, each as its reply brought them (block 0, 1 or 2).
    const livedata::CellBlock& cellBlock(int block) const { return blocks.at(static_cast<size_t>(block)); }
    // Bit i set: cell i + 1 is being balanced.
    uint32_t balancingCells() const { return balanceMask; }
    const livedata::ChipState& chipState() const { return chip; }
    bool isOn(recordcells::Switch which) const {
        return which == recordcells::Switch::Heating ? heating : balancing;
    }
    const livedata::Temperatures& temperatures() const { return chip.temperatures; }
    int32_t currentMilliamps() const { return pack.currentMilliamps; }
    const livedata::PackState& packState() const { return pack; }
    const livedata::DesignData& designData() const { return design; }
    const QString& version() const { return versionText; }

private:
    void vol1_12(const uint8_t* data) override;
    void vol13_24(const uint8_t* data) override;
    void vol25_32(const uint8_t* data) override;
    void zhIc(const uint8_t* data) override;
    void version(const uint8_t* data) override;
    void currentBa(const uint8_t* data) override;
    void capacitor(const uint8_t* data) override;
    void switchReply(recordcells::Switch which, const uint8_t* frame) override;
    void eepromBlock() override;
    QJsonObject flagsJson() const;

    livedata::CellVoltages cells{};
    std::array<livedata::CellBlock, 3> blocks = livedata::emptyCellBlocks();
    uint32_t balanceMask = 0;
    livedata::ChipState chip;
    QString versionText;
    livedata::PackState pack;
    livedata::DesignData design;
    bool heating = false;
    bool balancing = false;
    int eepromBlocks = 0;
    QSet<uint8_t> answered;
};
