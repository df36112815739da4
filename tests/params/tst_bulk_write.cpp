// The whole-image write: what the comparison after the read-back reports, when a write may start,
// and the backups kept before it.

#include "params/bulk_write.h"
#include "params/eeprom_file.h"
#include "params/parameter_backup.h"
#include "support/image_bytes.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

using bulkwrite::Image;

namespace {

// Turns each difference into the line that the comparison reports. A difference may carry no field
// (`d.field` is null); describe() then gets an empty name and labels the line with the byte's
// offset, as in `125: … → ee`.
QStringList described(const QVector<bulkwrite::Difference>& differences) {
    QStringList lines;
    for (const bulkwrite::Difference& d : differences)
        lines << bulkwrite::describe(d, d.field ? QString::fromLatin1(d.field->key) : QString());
    return lines;
}

} // namespace

// No board is needed: an altered copy of the sent image stands for what was read back, and the
// backups go to a temporary folder.
class TestBulkWrite : public QObject {
    Q_OBJECT
private slots:
    void comparisonNamesFieldsAndBytes_data();
    void comparisonNamesFieldsAndBytes();
    void aBlockNotKeptIsNamedFieldByField();
    void backupsAreNamedAndKept();
};

void TestBulkWrite::comparisonNamesFieldsAndBytes_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("lines");

    // Must be the same pattern as `sent` in the test below, since the expected old values are
    // computed from it.
    const Image base = imagebytes::patternImage(13, 1);
    // Fields are stored low byte first, so clearing byte 128 leaves only the high byte: a stored
    // 0x0E10 would turn into 0x0E00. One changed byte gives one line for the whole field, in
    // decimal.
    QTest::newRow("u16 field") << 128 << 0x00
                               << QStringList{QStringLiteral("cell_overvoltage_mv: %1 → %2")
                                                  .arg(base[128] | base[129] << 8)
                                                  .arg(base[129] << 8)};
    QTest::newRow("byte no field covers")
        << 125 << 0xEE << QStringList{QStringLiteral("125: %1 → ee").arg(base[125], 2, 16, QLatin1Char('0'))};
    // With 0xFF on top the 16 bits read as a negative number: a low byte of 0x2C gives 0xFF2C,
    // which is -212.
    QTest::newRow("high byte of the signed current offset")
        << 185 << 0xFF
        << QStringList{QStringLiteral("current_offset: %1 → %2")
                           .arg(int16_t(base[184] | base[185] << 8))
                           .arg(int16_t(base[184] | 0xFF00))};
    // A length byte beyond the area shows the whole area, as the smaller one does: still reported.
    QTest::newRow("length byte of a text beyond its area")
        << 56 << 6 << QStringList{QStringLiteral("56: %1 → 06").arg(base[56], 2, 16, QLatin1Char('0'))};
    QTest::newRow("AFE register")
        << 0x100 << 0x00
        << QStringList{QStringLiteral("256: %1 → 00").arg(base[256], 2, 16, QLatin1Char('0'))};
}

void TestBulkWrite::comparisonNamesFieldsAndBytes() {
    QFETCH(int, offset);
    QFETCH(int, value);
    QFETCH(QStringList, lines);
    const Image sent = imagebytes::patternImage(13, 1);
    Image held = sent;
    held[offset] = static_cast<uint8_t>(value);
    QCOMPARE(described(bulkwrite::compare(sent.data(), held.data())), lines);
    QVERIFY(bulkwrite::compare(sent.data(), sent.data()).isEmpty());
}

// A board that kept nothing of the block at 112: three fields and bytes 124 to 127.
void TestBulkWrite::aBlockNotKeptIsNamedFieldByField() {
    const Image sent = imagebytes::patternImage(13, 1);
    Image readBack = sent;
    // The end is exclusive: byte 128, where cell_overvoltage_mv starts, keeps its value.
    std::fill(readBack.begin() + 112, readBack.begin() + 128, 0);
    const QVector<bulkwrite::Difference> differences = bulkwrite::compare(sent.data(), readBack.data());
    QStringList named;
    for (const bulkwrite::Difference& d : differences)
        named << (d.field ? QString(d.field->key) : QString::number(d.offset));
    // Four wrong bytes of one field give one entry, while bytes without a field are listed singly.
    // discharge_overcurrent_1_ma at 116 comes before the field at 112, so the order is not by
    // offset.
    QCOMPARE(named, QStringList({"discharge_overcurrent_1_ma", "charge_overcurrent_warning_ma",
                                 "discharge_overcurrent_warning_ma", "124", "125", "126", "127"}));
    QCOMPARE(differences.at(0).actual, QStringLiteral("0"));
}

void TestBulkWrite::backupsAreNamedAndKept() {
    const QDateTime when(QDate(2026, 3, 9), QTime(7, 5, 4));
    QCOMPARE(parameterbackup::fileName(0x1A, when), QStringLiteral("eeprom-0x1a-20260309-070504.eeprom"));
    QVERIFY(parameterbackup::directory().endsWith(QStringLiteral("/backups")));

    QTemporaryDir dir;
    // Neither level exists yet, so save() has to create the folders itself.
    const QString folder = dir.filePath(QStringLiteral("new/backups"));
    const Image image = imagebytes::patternImage(13, 1);
    // Same folder, address and time, so both calls start from the same file name; the second must
    // pick another path instead of replacing the first.
    const QString first = parameterbackup::save(folder, image.data(), 0x16, when).path;
    const QString second = parameterbackup::save(folder, image.data(), 0x16, when).path;
    QVERIFY(!first.isEmpty());
    QVERIFY(!second.isEmpty());
    QVERIFY(first != second);
    Image loaded{};
    QVERIFY(EepromFile::load(second, loaded.data()));
    QCOMPARE(loaded, image);
}

QTEST_GUILESS_MAIN(TestBulkWrite)
#include "tst_bulk_write.moc"
