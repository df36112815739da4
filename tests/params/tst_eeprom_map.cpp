// The host's map of the parameter EEPROM against the simulated board's own, independent layout.

#include "params/eeprom_map.h"
#include "sim/eeprom_layout.h"

#include <QtTest>

namespace {

// True if one of the blocks fetched in a read cycle holds the byte. The list names only the start
// of each 16-byte block: a block at 128 covers 128 to 143.
bool readByCycle(int offset) {
    for (uint16_t block : eeprommap::READ_CYCLE_BLOCKS) {
        if (offset >= block && offset < block + 16)
            return true;
    }
    return false;
}

} // namespace

// The host side (`eeprommap`) and the simulator (`eeprom`) define their offsets separately.
// Comparing them keeps a slip in one map from going unnoticed; the second test then checks that
// the blocks the host reads in a cycle include the listed ranges.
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
        // The cast gives the value the column's exact type; QTest refuses a row whose data type
        // differs from the column's.
        QTest::newRow("switch byte") << int(eeprommap::SWITCH_FLAGS) << eeprom::SWITCHES;
        QTest::newRow("cell gains") << eeprommap::CELL_GAINS << eeprom::CELL_GAIN;
        // The parameters the board acts on, as the page's table places them.
        const struct {
            // The host's field key; it finds the offset on that side.
            const char* key;
            // The same field's offset in the simulator's layout. The last entry reaches the eighth
            // correction as the first plus SENSORS - 1, one byte per sensor.
            int board;
        } fields[] = {
            {"design_capacity_mah", eeprom::DESIGN_CAPACITY},
            {"design_voltage_mv", eeprom::DESIGN_VOLTAGE},
            {"full_charge_capacity_mah", eeprom::FULL_CAPACITY},
            {"production_date", eeprom::PRODUCTION_DATE},
            {"cycle_count", eeprom::CYCLE_COUNT},
            {"discharge_stop_soc_percent", eeprom::DISCHARGE_STOP_SOC},
            {"cell_undervoltage_warning_mv", eeprom::CELL_LOW_WARNING},
            {"pack_undervoltage_warning_mv", eeprom::PACK_LOW_WARNING},
            {"charge_voltage_difference_mv", eeprom::CHARGE_CELL_DIFF},
            {"discharge_voltage_difference_mv", eeprom::DISCHARGE_CELL_DIFF},
            {"charge_overcurrent_1_ma", eeprom::CHARGE_OVERCURRENT},
            {"charge_overcurrent_warning_ma", eeprom::CHARGE_OVERCURRENT_WARNING},
            {"discharge_overcurrent_1_ma", eeprom::DISCHARGE_OVERCURRENT},
            {"discharge_overcurrent_warning_ma", eeprom::DISCHARGE_OVERCURRENT_WARNING},
            {"cell_overvoltage_mv", eeprom::CELL_OVERVOLTAGE},
            {"cell_undervoltage_mv", eeprom::CELL_UNDERVOLTAGE},
            {"pack_overvoltage_mv", eeprom::PACK_OVERVOLTAGE},
            {"pack_undervoltage_mv", eeprom::PACK_UNDERVOLTAGE},
            {"charge_over_temperature_c", eeprom::CHARGE_OVER_TEMP},
            {"charge_under_temperature_c", eeprom::CHARGE_UNDER_TEMP},
            {"discharge_over_temperature_c", eeprom::DISCHARGE_OVER_TEMP},
            {"discharge_under_temperature_c", eeprom::DISCHARGE_UNDER_TEMP},
            {"charge_high_temperature_warning_c", eeprom::CHARGE_OVER_TEMP_WARNING},
            {"charge_low_temperature_warning_c", eeprom::CHARGE_UNDER_TEMP_WARNING},
            {"discharge_high_temperature_warning_c", eeprom::DISCHARGE_OVER_TEMP_WARNING},
            {"discharge_low_temperature_warning_c", eeprom::DISCHARGE_UNDER_TEMP_WARNING},
            {"current_factor", eeprom::CURRENT_FACTOR},
            {"temperature_correction_1", eeprom::TEMPERATURE_CORRECTION},
            {"temperature_correction_8", eeprom::TEMPERATURE_CORRECTION + eeprom::SENSORS - 1},
        };
        // fieldByKey() returns null for an unknown key and the result is used at once, so each key
        // listed above must exist in the host's map. The key also names the row.
        for (const auto& entry : fields)
            QTest::newRow(entry.key) << eeprommap::fieldByKey(QLatin1String(entry.key))->offset
                                     << entry.board;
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
        // Rows give a start and a length in bytes, taken from the board's layout, so the host's
        // block list is held against the other side's map.
        QTest::newRow("series counts") << eeprom::SECOND_SERIES << 2;
        QTest::newRow("balancing thresholds") << eeprom::BALANCE_START_VOLTAGE << 4;
        QTest::newRow("current factor") << eeprom::CURRENT_FACTOR << 2;
        QTest::newRow("temperature corrections") << eeprom::TEMPERATURE_CORRECTION << eeprom::SENSORS;
        QTest::newRow("switch byte") << eeprom::SWITCHES << 1;
        // Two bytes per cell for the largest cell count, not just for the cells fitted.
        QTest::newRow("cell gains") << eeprom::CELL_GAIN << 2 * eeprom::MAX_CELLS;
    }

    void readCycleFetchesWhatThePagesShow() {
        QFETCH(int, offset);
        QFETCH(int, size);
        // Checked byte by byte because a range may cross a block border: two bytes at 143 need the
        // block at 128 and the one at 144. The message names the first byte not fetched.
        for (int byte = offset; byte < offset + size; ++byte)
            QVERIFY2(readByCycle(byte), qPrintable(QString::number(byte)));
    }
};

QTEST_GUILESS_MAIN(TestEepromMap)
#include "tst_eeprom_map.moc"
