#pragma once

#include <QJsonObject>
#include <cstdint>

// Every field of the EEPROM map under its English key: numbers in the units the page shows,
// texts and dates (yyyy-MM-dd) as strings, choices as their item text (null for an index beyond
// the list).
QJsonObject parametersJson(const uint8_t* image);
