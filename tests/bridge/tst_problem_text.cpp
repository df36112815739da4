/*
 * Checks how the charge and discharge protection flags of a pack become the English text, the
 * tripped mark and the JSON made of both. Each case sets flag bytes in a PackState and passes it
 * with cell voltages and a cell count, from which the text picks the cell to name. A table of
 * cases fixes the wording and order, a walk through the flag table looks for protections without
 * words of their own, and a last test bounds the length.
 */
#include "bridge/problem_text.h"
#include "monitor/flag_table.h"

#include <QtTest>

namespace {

// A pack of 16 cells at 3300 mV but cell 7 at 3650 mV and cell 12 at 2750 mV.
livedata::CellVoltages uneven() {
    // The braces set all cells to 0 mV, so those after the sixteenth stay at 0. A search going
    // past the cell count would take one of them for the lowest instead of cell 12.
    livedata::CellVoltages cells{};
    std::fill(cells.begin(), cells.begin() + 16, uint16_t{3300});
    // Cells are numbered from 1 in the texts, so index 6 is cell 7.
    cells[6] = 3650;
    cells[11] = 2750;
    return cells;
}

livedata::PackState flagged(uint8_t charge, uint8_t discharge) {
    livedata::PackState pack;
    pack.flags[livedata::CHARGE_PROTECTION] = charge;
    pack.flags[livedata::DISCHARGE_PROTECTION] = discharge;
    return pack;
}

} // namespace

class TestProblemText : public QObject {
    Q_OBJECT

private slots:
    void namesWhatIsSet_data();
    void namesWhatIsSet();
    void namesEveryProtectionOfTheFlagTableInEnglish();
    void fitsHomeAssistantsLongestState();
};

void TestProblemText::namesWhatIsSet_data() {
    QTest::addColumn<int>("charge");
    QTest::addColumn<int>("discharge");
    QTest::addColumn<int>("cells");
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("tripped");
    QTest::newRow("none") << 0x00 << 0x00 << 16 << "ok" << false;
    QTest::newRow("charge overcurrent") << 0x01 << 0x00 << 16 << "charge overcurrent" << true;
    QTest::newRow("charge overtemperature") << 0x02 << 0x00 << 16 << "charge overtemperature" << true;
    QTest::newRow("charge undertemperature") << 0x04 << 0x00 << 16 << "charge undertemperature" << true;
    QTest::newRow("cell overvoltage, at the highest cell")
        << 0x08 << 0x00 << 16 << "cell overvoltage (cell 7)" << true;
    QTest::newRow("pack overvoltage") << 0x10 << 0x00 << 16 << "pack overvoltage" << true;
    QTest::newRow("discharge overcurrent") << 0x00 << 0x01 << 16 << "discharge overcurrent" << true;
    QTest::newRow("discharge overtemperature") << 0x00 << 0x02 << 16 << "discharge overtemperature" << true;
    QTest::newRow("discharge undertemperature") << 0x00 << 0x04 << 16 << "discharge undertemperature" << true;
    QTest::newRow("cell undervoltage, at the lowest cell")
        << 0x00 << 0x08 << 16 << "cell undervoltage (cell 12)" << true;
    QTest::newRow("pack undervoltage") << 0x00 << 0x10 << 16 << "pack undervoltage" << true;
    QTest::newRow("short circuit") << 0x00 << 0x20 << 16 << "short circuit" << true;
    // Set while the MOSFETs are switched on, as they are in use.
    QTest::newRow("the MOSFETs on") << 0x80 << 0x80 << 16 << "ok" << false;
    QTest::newRow("bits the table leaves out") << 0x60 << 0x40 << 16 << "ok" << false;
    QTest::newRow("several, charge first, lowest bit first")
        << 0x09 << 0x21 << 16
        << "charge overcurrent, cell overvoltage (cell 7), discharge overcurrent, short circuit" << true;
    // The cells beyond the series count are not the pack's: cell 12 is not among 8.
    QTest::newRow("the pack's cells only") << 0x00 << 0x08 << 8 << "cell undervoltage (cell 1)" << true;
    // With a count of 0 the protections are still named, but without a cell number.
    QTest::newRow("no cells to name") << 0x08 << 0x08 << 0 << "cell overvoltage, cell undervoltage" << true;
}

// Text, tripped mark and JSON are checked on the same input, so they cannot drift apart. In the
// row with 8 cells, seven tie at 3300 mV and the first of them, cell 1, is named.
void TestProblemText::namesWhatIsSet() {
    QFETCH(int, charge);
    QFETCH(int, discharge);
    QFETCH(int, cells);
    QFETCH(QString, text);
    QFETCH(bool, tripped);
    const livedata::PackState pack = flagged(static_cast<uint8_t>(charge), static_cast<uint8_t>(discharge));
    QCOMPARE(problemtext::text(pack, uneven(), cells), text);
    QCOMPARE(problemtext::isTripped(pack), tripped);
    QCOMPARE(problemtext::toJson(pack, uneven(), cells), (QJsonObject{{"tripped", tripped}, {"text", text}}));
}

// Each protection of the table has words of its own: none falls back to the window's texts.
void TestProblemText::namesEveryProtectionOfTheFlagTableInEnglish() {
    // Lower-case letters, spaces, digits and parentheses only: "cell overvoltage (cell 7)" passes,
    // while a capital, an accented letter or a comma between two problems fails.
    const QRegularExpression english(QStringLiteral("^[a-z][a-z ()0-9]+$"));
    QSet<QString> texts;
    for (const flagtable::FlagEntry& entry : flagtable::entries()) {
        const bool protection =
            entry.byte == livedata::CHARGE_PROTECTION || entry.byte == livedata::DISCHARGE_PROTECTION;
        // Bit 7 is set while the MOSFETs are on and gives "ok", which is not a protection's text.
        if (!protection || entry.bit == 7)
            continue;
        livedata::PackState pack;
        // One bit at a time, so the text belongs to this entry alone: bit 3 gives 0x08.
        pack.flags[entry.byte] = static_cast<uint8_t>(1 << entry.bit);
        const QString text = problemtext::text(pack, uneven(), 16);
        QVERIFY2(english.match(text).hasMatch(), qPrintable(QString(entry.indicator) + ": " + text));
        QVERIFY2(!texts.contains(text), qPrintable(text));
        texts.insert(text);
    }
    // Five charge protections, bits 0 to 4, and six discharge protections, bits 0 to 5. A
    // protection added to the table changes this number.
    QCOMPARE(texts.size(), 11);
}

// Home Assistant refuses a sensor state longer than 255 characters.
void TestProblemText::fitsHomeAssistantsLongestState() {
    livedata::CellVoltages cells{};
    cells.fill(3300);
    // The highest and lowest cells are put at the end so that both numbers have two digits, which
    // makes the text as long as it can get.
    cells[31] = 3650;
    cells[30] = 2750;
    // All bits of both bytes are set, so every protection appears in one text.
    const QString everything = problemtext::text(flagged(0xFF, 0xFF), cells, livedata::MAX_CELLS);
    QVERIFY2(everything.size() <= 255, qPrintable(everything));
    QVERIFY(everything.contains("(cell 32)") && everything.contains("(cell 31)"));
}

QTEST_GUILESS_MAIN(TestProblemText)
#include "tst_problem_text.moc"
