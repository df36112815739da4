/*
 * Feeds hand-built reply bytes to the decoders and checks the decoded values together with the
 * texts made from them. Most tests go two steps: bytes into a state struct, then the struct into
 * history cells or display text, so a wrong offset and a wrong format both show. Flag indicators,
 * cell summary, series count and switch state are checked in the same way. There is no link or
 * port here, and each test builds its own input.
 */
#include "history/history_columns.h"
#include "link/protocol.h"
#include "monitor/cell_summary.h"
#include "monitor/flag_table.h"
#include "monitor/live_data.h"
#include "monitor/record_cells.h"
#include "monitor/value_text.h"
#include "params/eeprom_map.h"

#include <QtTest>
#include <cstring>

using namespace livedata;
namespace hc = historycolumns;

namespace {

// Takes a non-const array because data() detaches it from shared copies before writing. The
// pointer holds until the array is resized or assigned.
uint8_t* bytes(QByteArray& data) {
    return reinterpret_cast<uint8_t*>(data.data());
}

// A pack-state reply; the bytes the host does not use are filled so that a decoder reading them
// shows up.
QByteArray packReply(int32_t milliamps, uint32_t packMillivolts, uint32_t remainingMah,
                     const std::array<uint8_t, FLAG_BYTES>& flags, uint8_t soc) {
    // Offsets 8 to 11 and 21 to 23 keep the filler 0xEE.
    QByteArray data(24, '\xEE');
    // The cast keeps the bit pattern, so -1500 is written as 0xFFFFFA24 and has to come back
    // negative.
    protocol::writeU32(bytes(data), static_cast<uint32_t>(milliamps));
    protocol::writeU32(bytes(data) + 4, packMillivolts);
    protocol::writeU32(bytes(data) + 12, remainingMah);
    std::memcpy(bytes(data) + 16, flags.data(), flags.size());
    bytes(data)[20] = soc;
    return data;
}

// Makes the comparison independent of the order of the cells. Should a column occur twice, the
// later text replaces the earlier one.
QMap<int, QString> byColumn(const recordcells::RecordCells& cells) {
    QMap<int, QString> map;
    for (const recordcells::RecordCell& cell : cells)
        map.insert(cell.column, cell.text);
    return map;
}

// One letter per row, so a whole table can be compared as a string: ".HL." has its highest voltage
// in cell 2 and its lowest in cell 3.
QString marksOf(const QVector<cellsummary::TableRow>& rows) {
    QString marks;
    for (const cellsummary::TableRow& row : rows)
        marks += row.mark == cellsummary::Mark::Highest  ? 'H'
                 : row.mark == cellsummary::Mark::Lowest ? 'L'
                                                         : '.';
    return marks;
}

QString balancingOf(const QVector<cellsummary::TableRow>& rows) {
    QString states;
    for (const cellsummary::TableRow& row : rows)
        states += row.balancing ? '1' : '0';
    return states;
}

// Cells beyond the list stay 0. The list must not be longer than CellVoltages, as the index is not
// checked.
CellVoltages cellsFrom(const QList<int>& millivolts) {
    CellVoltages cells{};
    for (int i = 0; i < millivolts.size(); ++i)
        cells[i] = static_cast<uint16_t>(millivolts[i]);
    return cells;
}

} // namespace

class TestDecoders : public QObject {
    Q_OBJECT
private slots:
    void packState_data();
    void packState();
    void flags_data();
    void flags();
    void designData_data();
    void designData();
    void version_data();
    void version();
    void chipState();
    void cellBlocks();
    void summary_data();
    void summary();
    void seriesCount_data();
    void seriesCount();
    void switchReply_data();
    void switchReply();
};

// The sign of the current decides the state, and the limit lies between 0 and 1 mA: no current at
// all is shown as discharging.
void TestDecoders::packState_data() {
    QTest::addColumn<int>("milliamps");
    QTest::addColumn<QString>("currentText");
    QTest::addColumn<QString>("state");
    QTest::newRow("no current discharges") << 0 << "0.000A"
                                           << "放电";
    QTest::newRow("one milliamp charges") << 1 << "0.001A"
                                          << "充电";
    QTest::newRow("discharging 1.5 A") << -1500 << "-1.500A"
                                       << "放电";
    QTest::newRow("charging 120 A") << 120000 << "120.000A"
                                    << "充电";
}

void TestDecoders::packState() {
    QFETCH(int, milliamps);
    QFETCH(QString, currentText);
    QFETCH(QString, state);
    QByteArray reply = packReply(milliamps, 52800, 12345, {0, 0, 0, 0}, 87);

    const PackState pack = decodeCurrentBa(bytes(reply));
    QCOMPARE(pack.currentMilliamps, milliamps);
    QCOMPARE(pack.packMillivolts, 52800u);
    QCOMPARE(pack.remainingMah, 12345u);
    QCOMPARE(int(pack.soc), 87);

    // The whole map is compared, so with all flags at 0 no protection or warning column may
    // appear.
    const QMap<int, QString> expected{{hc::PACK_VOLTAGE, "52.800V"},
                                      {hc::CURRENT, currentText},
                                      {hc::SOC, "87%"},
                                      {hc::REMAINING_CAPACITY, "12345mAh"},
                                      {hc::STATE, state}};
    QCOMPARE(byColumn(recordcells::packState(pack)), expected);
}

void TestDecoders::flags_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("value");
    QTest::addColumn<QStringList>("indicators");
    QTest::addColumn<QString>("columnText");
    // 0x61 sets bits 0, 5 and 6, of which bit 0 alone has an indicator and a text.
    QTest::newRow("charge protection 0x61: bits 5 and 6 drive nothing")
        << int(CHARGE_PROTECTION) << 0x61 << QStringList{"cd1"} << "过流";
    // 0x81 sets bits 0 and 7. Both light their indicators, but the column has room for one text
    // and takes that of bit 7.
    QTest::newRow("discharge warning 0x81: the higher bit wins")
        << int(DISCHARGE_WARNING) << 0x81 << QStringList{"fdyj1", "fdyj8"} << "电池低电压";
    QTest::newRow("charge protection 0: nothing set, column left alone")
        << int(CHARGE_PROTECTION) << 0x00 << QStringList{} << QString();
    // With all eight bits set there are seven indicators: bit 6 has none, so fd7 is absent. The
    // text is that of bit 7.
    QTest::newRow("discharge protection all bits")
        << int(DISCHARGE_PROTECTION) << 0xFF << QStringList{"fd1", "fd2", "fd3", "fd4", "fd5", "fd6", "fd8"}
        << "放电FET";
    QTest::newRow("charge warning, only ignored bits")
        << int(CHARGE_WARNING) << 0x70 << QStringList{} << QString();
    // 0x88 sets bits 3 and 7, and again the higher one gives the text.
    QTest::newRow("charge warning fully charged")
        << int(CHARGE_WARNING) << 0x88 << QStringList{"cdyj4", "cdyj8"} << "充满";
}

void TestDecoders::flags() {
    QFETCH(int, byte);
    QFETCH(int, value);
    QFETCH(QStringList, indicators);
    QFETCH(QString, columnText);
    // One flag byte is set and the other three stay 0, so an indicator that looks at the wrong
    // byte is found out.
    std::array<uint8_t, FLAG_BYTES> flagBytes{};
    flagBytes[byte] = static_cast<uint8_t>(value);
    QByteArray reply = packReply(0, 0, 0, flagBytes, 0);
    const PackState pack = decodeCurrentBa(bytes(reply));

    // Collected in table order, which is why the expected indicators are listed in that order.
    QStringList checked;
    for (const flagtable::FlagEntry& entry : flagtable::entries()) {
        if (flagtable::isSet(entry, pack))
            checked.append(QString::fromLatin1(entry.indicator));
    }
    QCOMPARE(checked, indicators);

    QMap<int, QString> flagColumns = byColumn(recordcells::packState(pack));
    // These five columns are filled whatever the flags are; what remains after removing them comes
    // from the flags.
    for (int column : {hc::PACK_VOLTAGE, hc::CURRENT, hc::SOC, hc::REMAINING_CAPACITY, hc::STATE})
        flagColumns.remove(column);
    // Stays empty when no text is expected: the column must be absent, not present with an empty
    // text, so that an earlier entry is left alone.
    QMap<int, QString> expected;
    if (!columnText.isEmpty())
        expected.insert(flagtable::historyColumn(static_cast<FlagByte>(byte)), columnText);
    QCOMPARE(flagColumns, expected);
}

void TestDecoders::designData_data() {
    QTest::addColumn<int>("dateWord");
    QTest::addColumn<QString>("date");
    // 0x58A1 is 22689: shifted right by 9 it gives 44, hence 2024; shifted by 5 and masked with 15
    // it gives 5; masked with 31 it gives 1.
    QTest::newRow("1 May 2024") << 0x58A1 << "2024-5-1";
    // The fields are shown as they come, without a check for a real date. All bits set likewise
    // gives 1980 + 127, month 15 and day 31.
    QTest::newRow("zero word") << 0 << "1980-0-0";
    QTest::newRow("every bit set") << 0xFFFF << "2107-15-31";
}

void TestDecoders::designData() {
    QFETCH(int, dateWord);
    QFETCH(QString, date);
    // Offsets 8 to 19 are not used by the decoder and keep the filler.
    QByteArray reply(24, '\xEE');
    protocol::writeU32(bytes(reply), 50000);
    protocol::writeU32(bytes(reply) + 4, 51200);
    protocol::writeU16(bytes(reply) + 20, static_cast<uint16_t>(dateWord));
    // The largest 16-bit value; read as signed it would come out as -1.
    protocol::writeU16(bytes(reply) + 22, 65535);

    const DesignData design = decodeCapacitor(bytes(reply));
    QCOMPARE(design.designCapacityMah, 50000u);
    QCOMPARE(design.designMillivolts, 51200u);
    QCOMPARE(valuetext::date(design.manufactured), date);
    QCOMPARE(design.cycleCount, uint16_t(65535));
    const QMap<int, QString> expected{{hc::FULL_CAPACITY, "50000mAh"}, {hc::CYCLE_COUNT, "65535"}};
    QCOMPARE(byColumn(recordcells::designData(design)), expected);
}

void TestDecoders::version_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<QString>("version");
    // The size is given because the data starts with a zero byte, which would otherwise end the
    // literal at once. The text after a length of 0 is ignored.
    QTest::newRow("length 0") << QByteArray("\x00V1.0", 5) << QString();
    // The first byte is the length, so decoding stops after five characters, before "garbage".
    QTest::newRow("plain text") << QByteArray("\x05V2.10garbage") << "V2.10";
    // The literal is split because A and B are hex digits, which the escapes in front of them
    // would otherwise swallow.
    QTest::newRow("bytes are Latin-1") << QByteArray("\x03"
                                                     "A\xE9"
                                                     "B")
                                       << QString::fromUtf8("AéB");
    // 0x28 claims 40 characters, but the reply has room for 15 after its length byte.
    QTest::newRow("length above 15 clamped") << QByteArray("\x28"
                                                           "ABCDEFGHIJKLMNO")
                                             << "ABCDEFGHIJKLMNO";
}

void TestDecoders::version() {
    QFETCH(QByteArray, reply);
    QFETCH(QString, version);
    // Pads or cuts to the full 16 bytes of a version reply, so the decoder does not read past the
    // array.
    reply = reply.leftJustified(16, '\0', true);
    QCOMPARE(decodeVersion(bytes(reply)), version);
}

void TestDecoders::chipState() {
    // Eight register bytes with a different value each, then eight signed temperatures: 0xfb is -5
    // and 0x80 is -128. Distinct values show up any register swapped in the log below.
    QByteArray reply = QByteArray::fromHex("0123456789abcdef"
                                           "191a1bfb80001c64");
    const ChipState state = decodeZhIc(bytes(reply));

    const Temperatures expected{25, 26, 27, -5, -128, 0, 28, 100};
    QCOMPARE(state.temperatures, expected);
    QCOMPARE(valuetext::celsius(state.temperatures[3]), QString::fromUtf8("-5℃"));
    // Four of the eight temperatures go into the history: those at index 0, 1, 4 and 5, in columns
    // 16 to 19.
    const QMap<int, QString> columns{{16, QString::fromUtf8("25℃")},
                                     {17, QString::fromUtf8("26℃")},
                                     {18, QString::fromUtf8("-128℃")},
                                     {19, QString::fromUtf8("0℃")}};
    QCOMPARE(byColumn(recordcells::temperatures(state)), columns);
    const QStringList log{"==========IC STATE:========", "CONF: 01 BSTATUS1:23 BSTATUS2: 45 BSTATUS3: 67",
                          "BFLAG1: 89 BFLAG2: ab RSTSTAT: cd eeprom: ef", "==========================="};
    QCOMPARE(valuetext::chipStateLog(state), log);
}

void TestDecoders::cellBlocks() {
    QByteArray low(24, '\0');
    QByteArray middle(24, '\0');
    // Eight voltages of two bytes, then the four bytes of the balance mask.
    QByteArray high(20, '\0');
    // Each block has its own hundred and each cell its own last digits, so a value tells where it
    // came from: 3105 is the sixth cell of the middle block.
    for (int k = 0; k < 12; ++k) {
        protocol::writeU16(bytes(low) + 2 * k, static_cast<uint16_t>(3000 + k));
        protocol::writeU16(bytes(middle) + 2 * k, static_cast<uint16_t>(3100 + k));
    }
    for (int k = 0; k < 8; ++k)
        protocol::writeU16(bytes(high) + 2 * k, static_cast<uint16_t>(3200 + k));
    // Bits 0, 2 and 31. The top bit makes sure that the mask is kept and printed as unsigned.
    protocol::writeU32(bytes(high) + 16, 0x80000005);

    CellVoltages cells{};
    // Each block knows its own first cell, so all three are stored into the same array and the
    // caller passes no position.
    decodeVol1_12(bytes(low)).storeInto(cells);
    const CellBlock middleBlock = decodeVol13_24(bytes(middle));
    middleBlock.storeInto(cells);
    const HighCellBlock highBlock = decodeVol25_32(bytes(high));
    highBlock.cells.storeInto(cells);

    QCOMPARE(cells[0], uint16_t(3000));
    QCOMPARE(cells[11], uint16_t(3011));
    QCOMPARE(cells[12], uint16_t(3100));
    QCOMPARE(cells[23], uint16_t(3111));
    QCOMPARE(cells[24], uint16_t(3200));
    QCOMPARE(cells[31], uint16_t(3207));
    QCOMPARE(highBlock.balanceMask, 0x80000005u);
    QCOMPARE(valuetext::balanceMaskLog(highBlock.balanceMask), QString("jh: 0x80000005"));

    const QMap<int, QString> middleColumns = byColumn(recordcells::cellVoltages(middleBlock));
    QCOMPARE(middleColumns.size(), 12);
    // Cell 13 goes to column 32 and cell 25, twelve cells on, to column 44. The last of the 32
    // cells fills the last column shown.
    QCOMPARE(middleColumns.firstKey(), 32);
    QCOMPARE(middleColumns.first(), QString("3.100V"));
    const QMap<int, QString> highColumns = byColumn(recordcells::cellVoltages(highBlock.cells));
    QCOMPARE(highColumns.firstKey(), 44);
    QCOMPARE(highColumns.lastKey(), hc::SHOWN_COLUMNS);
    QCOMPARE(highColumns.last(), QString("3.207V"));
}

void TestDecoders::summary_data() {
    QTest::addColumn<QList<int>>("millivolts");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("mask");
    QTest::addColumn<int>("highest");
    QTest::addColumn<int>("lowest");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("balancing");

    QList<int> twelve;
    for (int i = 0; i < 12; ++i)
        twelve << (i == 6 ? 3250 : 3300);
    QTest::newRow("twelve cells, cell 7 low") << twelve << 12 << 0 << 3300 << 3250 << "HHHHHHLHHHHH"
                                              << "000000000000";
    // With no cells the summary is 0 and 0 and the table is empty, although the array holds
    // voltages.
    QTest::newRow("series counts adding to 0") << twelve << 0 << 0 << 0 << 0 << ""
                                               << "";
    QTest::newRow("highest and lowest among four")
        << QList<int>{3300, 3310, 3290, 3300} << 4 << 0 << 3310 << 3290 << ".HL."
        << "0000";
    // Where highest and lowest are the same, the mark for the highest wins.
    QTest::newRow("all equal are all highest")
        << QList<int>{3300, 3300, 3300} << 3 << 0 << 3300 << 3300 << "HHH"
        << "000";
    // 0x35 has bits 0, 2, 4 and 5 set. Four cells look at bits 0 to 3, which gives 1, 0, 1, 0.
    QTest::newRow("mask 5 with four cells, higher bits not shown")
        << QList<int>{3300, 3310, 3290, 3300} << 4 << 0x35 << 3310 << 3290 << ".HL."
        << "1010";
    // The 2000 and 4000 lie beyond the count of 2 and must not become the lowest and the highest.
    QTest::newRow("only the first n cells count")
        << QList<int>{3300, 3301, 2000, 4000} << 2 << 0 << 3301 << 3300 << "LH"
        << "00";
}

void TestDecoders::summary() {
    QFETCH(QList<int>, millivolts);
    QFETCH(int, count);
    QFETCH(int, mask);
    QFETCH(int, highest);
    QFETCH(int, lowest);
    QFETCH(QString, marks);
    QFETCH(QString, balancing);
    const CellVoltages cells = cellsFrom(millivolts);

    const cellsummary::Summary summary = cellsummary::summarize(cells, count);
    QCOMPARE(int(summary.highest), highest);
    QCOMPARE(int(summary.lowest), lowest);
    QCOMPARE(summary.difference(), highest - lowest);
    QCOMPARE(valuetext::millivolts(summary.difference()), QString("%1mV").arg(highest - lowest));

    // The rows get their marks by way of the summary passed in, so it has to come from the same
    // cells and count.
    const auto rows = cellsummary::tableRows(cells, count, summary, static_cast<uint32_t>(mask));
    QCOMPARE(marksOf(rows), marks);
    QCOMPARE(balancingOf(rows), balancing);
    for (int i = 0; i < rows.size(); ++i) {
        QCOMPARE(rows[i].number, i + 1);
        QCOMPARE(int(rows[i].millivolts), millivolts[i]);
    }
}

void TestDecoders::seriesCount_data() {
    QTest::addColumn<int>("secondary");
    QTest::addColumn<int>("main");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("cells");
    QTest::newRow("16 + 0") << 0 << 16 << 16 << 16;
    QTest::newRow("6 + 6") << 6 << 6 << 12 << 12;
    QTest::newRow("0 + 0") << 0 << 0 << 0 << 0;
    // The sum is kept as it is, 40, while the number of cells shown stops at 32.
    QTest::newRow("more than the host keeps") << 20 << 20 << 40 << 32;
    // 255 + 255 must give 510; a sum kept in one byte would wrap to 254.
    QTest::newRow("blank EEPROM bytes") << 255 << 255 << 510 << 32;
}

void TestDecoders::seriesCount() {
    QFETCH(int, secondary);
    QFETCH(int, main);
    QFETCH(int, count);
    QFETCH(int, cells);
    // Everything but the two series bytes is 0, so a read from another offset gives a wrong sum in
    // the rows that are not zero.
    uint8_t image[protocol::EEPROM_SIZE] = {};
    image[eeprommap::SECONDARY_SERIES] = static_cast<uint8_t>(secondary);
    image[eeprommap::MAIN_SERIES] = static_cast<uint8_t>(main);
    QCOMPARE(cellsummary::seriesCellCount(image), count);
    QCOMPARE(cellsummary::shownCellCount(count), cells);

    // Just the number of rows matters here, so the voltages are all alike and the summary is a
    // default one. tableRows() gets the limited count, never the raw sum.
    CellVoltages voltages{};
    voltages.fill(3300);
    QCOMPARE(cellsummary::tableRows(voltages, cellsummary::shownCellCount(count), {}, 0).size(), cells);
}

// Bit 0x10 alone decides: 0xEF has every other bit set and is still off.
void TestDecoders::switchReply_data() {
    QTest::addColumn<int>("dataByte");
    QTest::addColumn<bool>("on");
    QTest::newRow("0x10 is on") << 0x10 << true;
    QTest::newRow("0xEF is off") << 0xEF << false;
    QTest::newRow("other bits do not count") << 0x1F << true;
}

void TestDecoders::switchReply() {
    QFETCH(int, dataByte);
    QFETCH(bool, on);
    // This decoder is given the whole frame, header included, whereas the others in this file are
    // given the reply's data alone.
    QByteArray frame = protocol::buildFrame(0x16, CMD_BALANCE_SWITCH, QByteArray(1, char(dataByte)));
    QCOMPARE(decodeSwitchState(bytes(frame)), on);

    // Both switches share the texts and differ in the column they go to.
    const recordcells::RecordCell balancing = recordcells::switchState(recordcells::Switch::Balancing, on);
    QCOMPARE(balancing.column, hc::BALANCING);
    QCOMPARE(balancing.text, on ? QString("开启") : QString("关闭"));
    QCOMPARE(recordcells::switchState(recordcells::Switch::Heating, on).column, hc::HEATING);
}

QTEST_GUILESS_MAIN(TestDecoders)
#include "tst_decoders.moc"
