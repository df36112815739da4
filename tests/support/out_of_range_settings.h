/*
 * Supplies rows for a data-driven Qt test, which fetches key, stored and note by column name;
 * outOfRangeLine completes a note into the whole expected line.
 */
#pragma once

#include <QString>
#include <QTest>
#include <QVariant>

// Stored connection settings below and above their ranges or no number at all, each with the line
// that names the default used instead and the value as it is stored.
inline void addOutOfRangeSettingRows() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("stored");
    QTest::addColumn<QString>("note");
    QTest::newRow("interval below 2 s") << "Interval" << QVariant(1) << "Interval 1 → 3";
    // 536870912 is 2 to the power of 29; as milliseconds it is exactly 125 times 2 to the power of
    // 32, which 32-bit arithmetic would wrap to 0.
    QTest::newRow("interval beyond the timer")
        << "Interval" << QVariant(536870912) << "Interval 536870912 → 3";
    // Eleven digits do not fit an int, so this value is stored as text and the note repeats that
    // text.
    QTest::newRow("interval beyond any int, as stored")
        << "Interval" << QVariant("99999999999") << "Interval 99999999999 → 3";
    QTest::newRow("interval that is no number") << "Interval" << QVariant("3s") << "Interval 3s → 3";
    // A number appears in decimal in the note, 0x15 as 21, while the text 0x1f further down keeps
    // its spelling. The default 22 is 0x16, the lowest address in range.
    QTest::newRow("address below 0x16") << "BaAddr" << QVariant(0x15) << "BaAddr 21 → 22";
    QTest::newRow("address above 0x1e") << "BaAddr" << QVariant(0x1F) << "BaAddr 31 → 22";
    QTest::newRow("address above 0x1e, in hexadecimal") << "BaAddr" << QVariant("0x1f") << "BaAddr 0x1f → 22";
    QTest::newRow("address that is no number") << "BaAddr" << QVariant("0x1g") << "BaAddr 0x1g → 22";
    QTest::newRow("address with a blank inside") << "BaAddr" << QVariant("0x 17") << "BaAddr 0x 17 → 22";
    // Both baud rate rows fall back to 115200, the top of the range, even when the stored rate is
    // too low.
    QTest::newRow("baud rate below 9600") << "BaudRate" << QVariant("1200") << "BaudRate 1200 → 115200";
    QTest::newRow("baud rate above 115200")
        << "BaudRate" << QVariant("4000000") << "BaudRate 4000000 → 115200";
}

inline QString outOfRangeLine(const QString& note) {
    return QStringLiteral("stored settings out of range, defaults used: ") + note;
}
