#pragma once

#include "monitor/live_data.h"

#include <QString>
#include <QVector>

// The protection and warning bits of the pack-state reply: which indicator of the battery page
// each drives and the text it stands for. Bits missing from the table drive nothing.
namespace flagtable {

struct FlagEntry {
    livedata::FlagByte byte;
    int bit;
    const char* indicator; // object name of the indicator on the battery page
    const char* text;      // source text; translated in the "UIDemo01" context
};

const QVector<FlagEntry>& entries();

// The entry's text in the current language.
QString text(const FlagEntry& entry);

bool isSet(const FlagEntry& entry, const livedata::PackState& state);

// Entries of one flag byte whose bits are set in `value`, lowest bit first.
QVector<FlagEntry> setFlags(livedata::FlagByte byte, uint8_t value);

// The history column holding the text of a flag byte's highest set bit.
int historyColumn(livedata::FlagByte byte);

} // namespace flagtable
