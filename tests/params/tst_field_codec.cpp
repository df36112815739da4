// Reading and writing the fields of the EEPROM map, edge cases of every format.

#include "link/protocol.h"
#include "params/bulk_write.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"

#include <QSet>
#include <QtTest>

using bulkwrite::Image;
using eeprommap::Field;

namespace {

// Looks up a field that must exist. An unknown key, such as a typing error in a data row, ends the
// program with the key's name, so callers may use the reference without a check.
const Field& field(const char* key) {
    const Field* found = eeprommap::fieldByKey(QLatin1String(key));
    if (!found)
        qFatal("no field %s", key);
    return *found;
}

// Every byte is `fill` except those given at `offset`. The copy checks no bounds, so offset plus
// length must stay within the image.
Image imageWith(int offset, const QByteArray& bytes, uint8_t fill = 0) {
    Image image{};
    image.fill(fill);
    std::copy(bytes.constBegin(), bytes.constEnd(), image.begin() + offset);
    return image;
}

// Copies `count` bytes with an explicit length, so zero bytes are kept and the result can be
// compared with a stored pattern of the same size.
QByteArray bytesAt(const Image& image, int offset, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + offset, count);
}

} // namespace

// The tests go from image to shown text, from entry to stored bytes, and both ways for dates and
// the ends of a range. Several store tests start from a filled or preset image so that a byte or
// bit changed by mistake shows.
class TestFieldCodec : public QObject {
    Q_OBJECT
private slots:
    void tableHasNoOverlapsAndUniqueNames();
    void readsWhatThePageShows_data();
    void readsWhatThePageShows();
    void storesEntries_data();
    void storesEntries();
    void datesPackBothWays_data();
    void datesPackBothWays();
    void entriesCoverTheWholeWidth_data();
    void entriesCoverTheWholeWidth();
    void packedChoicesShareTheirByte_data();
    void packedChoicesShareTheirByte();
    void textStaysInsideItsArea_data();
    void textStaysInsideItsArea();
};

// Only the two boxes of a packed byte may share bytes; every name appears once.
void TestFieldCodec::tableHasNoOverlapsAndUniqueNames() {
    QSet<QString> keys;
    QSet<QString> widgets;
    // Remembers for each byte of the EEPROM which field claimed it last; null means free so far.
    QVector<const Field*> owner(protocol::EEPROM_SIZE, nullptr);
    for (const Field& f : eeprommap::fields()) {
        QVERIFY2(!keys.contains(f.key), f.key);
        QVERIFY2(!widgets.contains(f.widget), f.widget);
        keys << f.key;
        widgets << f.widget;
        QVERIFY(f.offset >= 0 && f.offset + f.width <= protocol::EEPROM_SIZE);
        for (int byte = f.offset; byte < f.offset + f.width; ++byte) {
            const Field* other = owner[byte];
            // Both fields must be packed choices; a packed one overlapping a plain one fails too.
            // How they divide the bits is the matter of packedChoicesShareTheirByte().
            QVERIFY2(!other || (other->format == eeprommap::Format::PackedChoice &&
                                f.format == eeprommap::Format::PackedChoice),
                     qPrintable(QStringLiteral("%1 overlaps %2").arg(f.key, other ? other->key : "")));
            owner[byte] = &f;
        }
    }
    // No key was repeated, so the set's size is the number of fields; adding or removing a field
    // changes this count.
    QCOMPARE(keys.size(), 88);
}

void TestFieldCodec::readsWhatThePageShows_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    // 0xEC is 236; a signed byte reads it as 236 - 256 = -20, while the unsigned row below keeps
    // 236.
    QTest::newRow("signed temperature") << "charge_under_temperature_c" << 154 << QByteArray("\xec") << "-20";
    QTest::newRow("unsigned temperature")
        << "discharge_over_temperature_c" << 156 << QByteArray("\xec") << "236";
    // 0x17 is binary 000101 11: the upper six bits are the delay, 5, and the lower two do not
    // count.
    QTest::newRow("delay ignores the low bits")
        << "cell_overvoltage_delay_s" << 168 << QByteArray("\x17") << "5";
    QTest::newRow("u32 all ones") << "charge_overcurrent_1_ma" << 108 << QByteArray(4, '\xff')
                                  << "4294967295";
    QTest::newRow("s32 all ones") << "discharge_overcurrent_1_ma" << 116 << QByteArray(4, '\xff') << "-1";
    QTest::newRow("s32 warning all ones")
        << "discharge_overcurrent_warning_ma" << 120 << QByteArray(4, '\xff') << "-1";
    // With all bits set, this four-byte field shows -1 and the two-byte one below 65535: the first
    // is signed, the second is not.
    QTest::newRow("4-byte property field") << "fast_charge_voltage_mv" << 12 << QByteArray(4, '\xff') << "-1";
    QTest::newRow("2-byte property field") << "sleep_time" << 26 << QByteArray(2, '\xff') << "65535";
    QTest::newRow("current offset of 300 mA") << "current_offset" << 184 << QByteArray("\x2c\x01") << "300";
    QTest::newRow("current offset of -5 mA") << "current_offset" << 184 << QByteArray("\xfb\xff") << "-5";
    // The length is given because the bytes contain zeros, at which a plain literal would end.
    QTest::newRow("u32 top bit") << "pack_overvoltage_mv" << 136 << QByteArray("\0\0\0\x80", 4)
                                 << "2147483648";
    // Low byte first this is 0x54A5: day in bits 0 to 4 (5), month in bits 5 to 8 (5), years since
    // 1980 above them (42).
    QTest::newRow("date") << "production_date" << 20 << QByteArray("\xa5\x54") << "2022-05-05";
    QTest::newRow("packed low field") << "ti_overcurrent_voltage" << 99 << QByteArray("\xa3") << "33mV";
    // 0xA3 carries two choices: 3 in the low half, 10 in the high half. Ten has no entry in its
    // list, so the bare index is shown.
    QTest::newRow("packed index beyond its list")
        << "ti_overcurrent_delay" << 99 << QByteArray("\xa3") << "10";
    QTest::newRow("choice byte") << "short_circuit_delay" << 355 << QByteArray("\x0f") << "960uS";
    // The length byte says 20, but the area has room for 6 characters. The literal is split
    // because the hexadecimal escape would otherwise swallow the A to F that follow.
    QTest::newRow("length byte beyond the area shows the area") << "serial_number" << 56
                                                                << QByteArray("\x14"
                                                                              "ABCDEFGHIJKLMNOPQRST")
                                                                << "ABCDEF";
    // Each byte becomes one character, so the two UTF-8 bytes of é show as two.
    QTest::newRow("text bytes as Latin-1") << "manufacturer" << 80 << QByteArray("\x02\xc3\xa9") << "Ã©";
}

void TestFieldCodec::readsWhatThePageShows() {
    QFETCH(QString, key);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);
    const Image image = imageWith(offset, bytes);
    QCOMPARE(fieldcodec::displayText(field(qPrintable(key)), image.data()), shown);
}

void TestFieldCodec::storesEntries_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QByteArray>("stored");

    // 4200 is 0x1068, stored low byte first as 68 10.
    QTest::newRow("u16") << "cell_overvoltage_mv"
                         << "4200" << QByteArray("\x68\x10");
    QTest::newRow("negative into s8") << "charge_under_temperature_c"
                                      << "-20" << QByteArray("\xec");
    QTest::newRow("u8 at its top") << "main_series"
                                   << "255" << QByteArray("\xff");
    // The image starts as 0x77, whose low two bits are 11: 5 shifted up by two is 0x14, and with
    // those bits 0x17.
    QTest::newRow("delay keeps its two low bits") << "cell_overvoltage_delay_s"
                                                  << "5" << QByteArray("\x17");
    QTest::newRow("longest delay") << "pack_overvoltage_delay_s"
                                   << "63" << QByteArray("\xff");
    QTest::newRow("current offset negative") << "current_offset"
                                             << "-5" << QByteArray("\xfb\xff");
    QTest::newRow("current offset lowest") << "current_offset"
                                           << "-32768" << QByteArray("\x00\x80", 2);
    QTest::newRow("u32 at its top") << "charge_overcurrent_1_ma"
                                    << "4294967295" << QByteArray(4, '\xff');
    QTest::newRow("u32 top bit") << "charge_overcurrent_1_ma"
                                 << "2147483648" << QByteArray("\0\0\0\x80", 4);
    QTest::newRow("s32 lowest") << "discharge_overcurrent_1_ma"
                                << "-2147483648" << QByteArray("\0\0\0\x80", 4);
    QTest::newRow("4-byte property field, low byte first") << "fast_charge_voltage_mv"
                                                           << "56000" << QByteArray("\xc0\xda\x00\x00", 4);
    // parseEntry() turns text that is no number into 0, as it does an empty entry, so 0 is stored
    // and the old value is not kept.
    QTest::newRow("not a number") << "design_voltage_mv"
                                  << "abc" << QByteArray(4, '\0');
    QTest::newRow("empty") << "work_mode"
                           << "" << QByteArray(1, '\0');
}

void TestFieldCodec::storesEntries() {
    QFETCH(QString, key);
    QFETCH(QString, entry);
    QFETCH(QByteArray, stored);
    const Field& f = field(qPrintable(key));
    Image image{};
    // The delay rows count on the low two bits of this value, and the neighbours are checked
    // against it below, so a row's field must not touch either end of the image.
    image.fill(0x77);
    fieldcodec::storeNumber(f, fieldcodec::parseEntry(entry), image.data());
    QCOMPARE(bytesAt(image, f.offset, f.width), stored);
    // Nothing around the field moves.
    QCOMPARE(int(image[f.offset - 1]), 0x77);
    QCOMPARE(int(image[f.offset + f.width]), 0x77);
}

void TestFieldCodec::datesPackBothWays_data() {
    QTest::addColumn<QDate>("date");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("2022-05-05") << QDate(2022, 5, 5) << QByteArray("\xa5\x54");
    // Year 0, month 1, day 1: 1 << 5 | 1 = 0x21.
    QTest::newRow("first day") << QDate(1980, 1, 1) << QByteArray("\x21\x00", 2);
    // 127 << 9 | 12 << 5 | 31 = 0xFF9F; seven bits of year end at 1980 + 127.
    QTest::newRow("last day the field holds") << QDate(2107, 12, 31) << QByteArray("\x9f\xff");
}

void TestFieldCodec::datesPackBothWays() {
    QFETCH(QDate, date);
    QFETCH(QByteArray, bytes);
    const Field& f = field("production_date");
    Image image{};
    fieldcodec::storeDate(f, date, image.data());
    QCOMPARE(bytesAt(image, f.offset, 2), bytes);
    QCOMPARE(fieldcodec::date(f, image.data()), date);
}

void TestFieldCodec::entriesCoverTheWholeWidth_data() {
    QTest::addColumn<QString>("key");
    // 64 bits, since the top of a u32, 4294967295, does not fit into an int.
    QTest::addColumn<qint64>("lowest");
    QTest::addColumn<qint64>("highest");
    QTest::newRow("u8") << "work_mode" << qint64(0) << qint64(255);
    QTest::newRow("s8") << "charge_under_temperature_c" << qint64(-128) << qint64(127);
    QTest::newRow("u16") << "cell_overvoltage_mv" << qint64(0) << qint64(65535);
    QTest::newRow("s16 current offset") << "current_offset" << qint64(-32768) << qint64(32767);
    QTest::newRow("u32") << "charge_overcurrent_1_ma" << qint64(0) << qint64(4294967295);
    QTest::newRow("s32") << "discharge_overcurrent_warning_ma" << qint64(-2147483648) << qint64(2147483647);
    QTest::newRow("4-byte property field")
        << "fast_charge_voltage_mv" << qint64(-2147483648) << qint64(2147483647);
    QTest::newRow("delay") << "cell_overvoltage_delay_s" << qint64(0) << qint64(63);
}

// The ends of the range store and read back as entered; one beyond is outside.
void TestFieldCodec::entriesCoverTheWholeWidth() {
    QFETCH(QString, key);
    QFETCH(qint64, lowest);
    QFETCH(qint64, highest);
    const Field& f = field(qPrintable(key));
    const fieldcodec::Range range = fieldcodec::entryRange(f);
    QCOMPARE(range.lowest, lowest);
    QCOMPARE(range.highest, highest);
    QVERIFY(!range.contains(lowest - 1) && !range.contains(highest + 1));
    // A fresh image for each end, so the second value cannot read back remains of the first.
    for (const qint64 value : {lowest, highest}) {
        Image image{};
        fieldcodec::storeNumber(f, value, image.data());
        QCOMPARE(fieldcodec::number(f, image.data()), value);
    }
}

void TestFieldCodec::packedChoicesShareTheirByte_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("after");
    // Index 2 goes in above the low three bits: 2 << 3 is 0x10, and with the 5 already there 0x15.
    QTest::newRow("byte 98 from both boxes") << "ti_short_circuit_delay" << 0x05 << 2 << 0x15;
    QTest::newRow("bits no box owns are kept") << "ti_short_circuit_voltage" << 0xFF << 5 << 0xFD;
    QTest::newRow("byte 99 high field") << "ti_overcurrent_delay" << 0x03 << 7 << 0x73;
    // -1 means that nothing is selected; it must not be written as an index.
    QTest::newRow("no selection keeps the bits") << "ti_overcurrent_delay" << 0xA3 << -1 << 0xA3;
    QTest::newRow("plain choice byte") << "charge_overcurrent_2" << 0x00 << 15 << 0x0F;
}

void TestFieldCodec::packedChoicesShareTheirByte() {
    QFETCH(QString, key);
    QFETCH(int, before);
    QFETCH(int, index);
    QFETCH(int, after);
    const Field& f = field(qPrintable(key));
    Image image{};
    image[f.offset] = static_cast<uint8_t>(before);
    fieldcodec::storeChoice(f, index, image.data());
    QCOMPARE(int(image[f.offset]), after);
}

void TestFieldCodec::textStaysInsideItsArea_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("stored");
    // One length byte and six characters make 7; unused ones are set to zero.
    QTest::newRow("short serial number") << "serial_number"
                                         << "SN1" << QByteArray("\x03SN1\0\0\0", 7);
    QTest::newRow("long serial number is cut") << "serial_number"
                                               << "ABCDEFGHIJ"
                                               << QByteArray("\x06"
                                                             "ABCDEF");
    // é takes two bytes in UTF-8 and only one is left after ABCDE. Half a character must not be
    // stored, so the length is 5 and the sixth byte zero.
    QTest::newRow("cut at a character boundary") << "serial_number" << QString::fromUtf8("ABCDE\xc3\xa9")
                                                 << QByteArray("\x05"
                                                               "ABCDE\0",
                                                               7);
    QTest::newRow("15-byte area") << "battery_type" << QString(20, 'x')
                                  << QByteArray("\x0f") + QByteArray(15, 'x');
}

void TestFieldCodec::textStaysInsideItsArea() {
    QFETCH(QString, key);
    QFETCH(QString, text);
    QFETCH(QByteArray, stored);
    const Field& f = field(qPrintable(key));
    Image image{};
    // Not zero, so that padding the store leaves uncleared shows up in the comparison below.
    image.fill(0x55);
    fieldcodec::storeText(f, text, image.data());
    QCOMPARE(bytesAt(image, f.offset, f.width), stored);
    QCOMPARE(int(image[f.offset + f.width]), 0x55);
}

QTEST_GUILESS_MAIN(TestFieldCodec)
#include "tst_field_codec.moc"
