#pragma once

#include "monitor/live_data.h"

#include <QJsonObject>
#include <QSet>
#include <QStringList>
#include <cstdint>

// The values of one read cycle, decoded from the board's replies as they come in.
class LiveSnapshot {
public:
    // One reply as the link hands it on (data bytes, or the frame for the switch commands).
    void take(uint8_t cmd, const uint8_t* reply);
    // Command names of the replies the cycle has not brought.
    QStringList missing() const;
    // Everything as one object; the cells that count are those of the image's series counts.
    QJsonObject toJson(const uint8_t* eepromImage) const;

private:
    QJsonObject flagsJson() const;

    livedata::CellVoltages cells{};
    uint32_t balanceMask = 0;
    livedata::ChipState chip;
    QString version;
    livedata::PackState pack;
    livedata::DesignData design;
    bool heating = false;
    bool balancing = false;
    int eepromBlocks = 0;
    QSet<uint8_t> answered;
};
