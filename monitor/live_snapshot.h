#pragma once

#include "monitor/live_data.h"
#include "monitor/reply_router.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>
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
