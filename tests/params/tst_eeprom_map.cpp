// The host's map of the parameter EEPROM against the simulated board's own, independent layout.

#include "params/eeprom_map.h"
#include "sim/eeprom_layout.h"

#include <QtTest>

namespace {

bool readByCycle(int offset) {
    for (uint16_t block : eeprommap::READ_CYCLE_BLOCKS) {
        if (offset >= block && offset < block + 16)
            return true;
    }
    return false;
}

} // namespace

class TestEepromMap : public QObject {
    Q_OBJECT
private slots:
    void sameOffsetsAsTheBoard_data() {
        QTest::addColumn<int>("host");
        QTest::addColumn<int>("board");
        QTest::newRow("secondary series") << eeprommap::SECONDARY_SERIES << eeprom::SECOND_SERIES;
        QTest::newRow("main series") << eeprommap::MAIN_SERIES << eeprom::MAIN_SERIES;
        QTest::newRow("balance start voltage")
            << eeprommap::BALANCE_START_VOLTAGE << eeprom::BALANCE_START_VOLTAGE;
        QTest::newRow("balance start difference")
            << eeprommap::BALANCE_START_DIFFERENCE << eeprom::BALANCE_START_DIFF;
        QTest::newRow("balance stop difference")
            << eeprommap::BALANCE_STOP_DIFFERENCE << eeprom::BALANCE_STOP_DIFF;
        QTest::newRow("switch byte") << int(eeprommap::SWITCH_FLAGS) << eeprom::SWITCHES;
        QTest::newRow("cell gains") << eeprommap::CELL_GAINS << eeprom::CELL_GAIN;
    }

    void sameOffsetsAsTheBoard() {
        QFETCH(int, host);
        QFETCH(int, board);
        QCOMPARE(host, board);
    }

    // What a read cycle shows or a later page needs must come with every cycle.
    void readCycleFetchesWhatThePagesShow_data() {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("size");
        QTest::newRow("series counts") << eeprom::SECOND_SERIES << 2;
        QTest::newRow("balancing thresholds") << eeprom::BALANCE_START_VOLTAGE << 4;
        QTest::newRow("current factor") << eeprom::CURRENT_FACTOR << 2;
        QTest::newRow("temperature corrections") << eeprom::TEMPERATURE_CORRECTION << eeprom::SENSORS;
        QTest::newRow("switch byte") << eeprom::SWITCHES << 1;
        QTest::newRow("cell gains") << eeprom::CELL_GAIN << 2 * eeprom::MAX_CELLS;
    }

    void readCycleFetchesWhatThePagesShow() {
        QFETCH(int, offset);
        QFETCH(int, size);
        for (int byte = offset; byte < offset + size; ++byte)
            QVERIFY2(readByCycle(byte), qPrintable(QString::number(byte)));
    }
};

QTEST_GUILESS_MAIN(TestEepromMap)
#include "tst_eeprom_map.moc"
