/*
 * Ties single bits of the pack's flag bytes to an indicator name and a source text, and derives
 * every answer from one fixed table. Filtering a byte walks that table, so a bit without a row is
 * ignored even when the board sets it. Texts stay untranslated in the rows and are translated when
 * asked for, so they follow the language installed at that moment. Table order carries meaning,
 * because recording a pack state takes the last match as the highest bit.
 */
#include "monitor/flag_table.h"

#include "history/history_columns.h"

#include <QCoreApplication>

namespace flagtable {

using livedata::CHARGE_PROTECTION;
using livedata::CHARGE_WARNING;
using livedata::DISCHARGE_PROTECTION;
using livedata::DISCHARGE_WARNING;

// Keep the rows of one byte in ascending bit order: setFlags returns them in table order and its
// callers rely on the last being the highest. QT_TRANSLATE_NOOP only marks a string for
// extraction, so its context must match the one text() looks up.
const QVector<FlagEntry>& entries() {
    static const QVector<FlagEntry> table = {
        {CHARGE_PROTECTION, 0, "cd1", QT_TRANSLATE_NOOP("UIDemo01", "过流")},
        {CHARGE_PROTECTION, 1, "cd2", QT_TRANSLATE_NOOP("UIDemo01", "过温")},
        {CHARGE_PROTECTION, 2, "cd3", QT_TRANSLATE_NOOP("UIDemo01", "低温")},
        {CHARGE_PROTECTION, 3, "cd4", QT_TRANSLATE_NOOP("UIDemo01", "电芯过充")},
        {CHARGE_PROTECTION, 4, "cd5", QT_TRANSLATE_NOOP("UIDemo01", "电池过充")},
        {CHARGE_PROTECTION, 7, "cd8", QT_TRANSLATE_NOOP("UIDemo01", "充电FET")},
        {DISCHARGE_PROTECTION, 0, "fd1", QT_TRANSLATE_NOOP("UIDemo01", "过流")},
        {DISCHARGE_PROTECTION, 1, "fd2", QT_TRANSLATE_NOOP("UIDemo01", "过温")},
        {DISCHARGE_PROTECTION, 2, "fd3", QT_TRANSLATE_NOOP("UIDemo01", "低温")},
        {DISCHARGE_PROTECTION, 3, "fd4", QT_TRANSLATE_NOOP("UIDemo01", "电芯过放")},
        {DISCHARGE_PROTECTION, 4, "fd5", QT_TRANSLATE_NOOP("UIDemo01", "电池过放")},
        {DISCHARGE_PROTECTION, 5, "fd6", QT_TRANSLATE_NOOP("UIDemo01", "短路保护")},
        {DISCHARGE_PROTECTION, 7, "fd8", QT_TRANSLATE_NOOP("UIDemo01", "放电FET")},
        {CHARGE_WARNING, 0, "cdyj1", QT_TRANSLATE_NOOP("UIDemo01", "过流")},
        {CHARGE_WARNING, 1, "cdyj2", QT_TRANSLATE_NOOP("UIDemo01", "过温")},
        {CHARGE_WARNING, 2, "cdyj3", QT_TRANSLATE_NOOP("UIDemo01", "低温")},
        {CHARGE_WARNING, 3, "cdyj4", QT_TRANSLATE_NOOP("UIDemo01", "电芯压差")},
        {CHARGE_WARNING, 7, "cdyj8", QT_TRANSLATE_NOOP("UIDemo01", "充满")},
        {DISCHARGE_WARNING, 0, "fdyj1", QT_TRANSLATE_NOOP("UIDemo01", "过流")},
        {DISCHARGE_WARNING, 1, "fdyj2", QT_TRANSLATE_NOOP("UIDemo01", "过温")},
        {DISCHARGE_WARNING, 2, "fdyj3", QT_TRANSLATE_NOOP("UIDemo01", "低温")},
        {DISCHARGE_WARNING, 3, "fdyj4", QT_TRANSLATE_NOOP("UIDemo01", "电芯压差")},
        {DISCHARGE_WARNING, 4, "fdyj5", QT_TRANSLATE_NOOP("UIDemo01", "剩余时间低")},
        {DISCHARGE_WARNING, 5, "fdyj6", QT_TRANSLATE_NOOP("UIDemo01", "剩余容量低")},
        {DISCHARGE_WARNING, 6, "fdyj7", QT_TRANSLATE_NOOP("UIDemo01", "电芯低电压")},
        {DISCHARGE_WARNING, 7, "fdyj8", QT_TRANSLATE_NOOP("UIDemo01", "电池低电压")},
    };
    return table;
}

QString text(const FlagEntry& entry) {
    return QCoreApplication::translate("UIDemo01", entry.text);
}

// The enumerator doubles as the index into the flags array, so its values must follow the byte
// order of the reply.
bool isSet(const FlagEntry& entry, const livedata::PackState& state) {
    return (state.flags[entry.byte] >> entry.bit) & 1;
}

// For CHARGE_PROTECTION and 0x48, bits 3 and 6 are set; bit 6 has no row, so only the "cd4" entry
// is returned.
QVector<FlagEntry> setFlags(livedata::FlagByte byte, uint8_t value) {
    QVector<FlagEntry> found;
    for (const FlagEntry& entry : entries()) {
        if (entry.byte == byte && ((value >> entry.bit) & 1))
            found.append(entry);
    }
    return found;
}

int historyColumn(livedata::FlagByte byte) {
    switch (byte) {
    case CHARGE_PROTECTION:
        return historycolumns::CHARGE_STATE;
    case DISCHARGE_PROTECTION:
        return historycolumns::DISCHARGE_STATE;
    case CHARGE_WARNING:
        return historycolumns::CHARGE_WARNING;
    case DISCHARGE_WARNING:
        return historycolumns::DISCHARGE_WARNING;
    }
    // Reached only for a value outside the four enumerators.
    return 0;
}

} // namespace flagtable
