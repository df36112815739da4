/*
 * Builds the table that ties each parameter to its offset, format, widget and label. Small builder
 * functions fill in one Field each, four functions list the fields of one page group, and fields()
 * joins those lists once, on first use. The lookups by widget and by key scan that table and
 * return pointers into it. Choice fields hold only the number of a list, which choiceList() turns
 * into its items.
 */
#include "params/eeprom_map.h"

namespace eeprommap {

namespace {

// The width follows from the format, so the tables below state only offsets. Text is the
// exception: its width depends on its area and is set by text().
int widthOf(Format format) {
    switch (format) {
    case Format::U16:
    case Format::S16:
    case Format::Date:
        return 2;
    case Format::U32:
    case Format::S32:
        return 4;
    // The formats left here take one byte: U8, S8, Delay, Choice and PackedChoice. A new wider
    // format needs a case above, or its upper bytes would be left out of the width.
    default:
        return 1;
    }
}

// The values are given in the order in which Field declares its members, so the two must change
// together. Members after the group keep their defaults: no list, shift 0, eight bits, no
// property, no subject.
Field number(Group group, const char* key, int offset, Format format, const char* widget, const char* label) {
    Field field{key, offset, widthOf(format), format, widget, label, group};
    return field;
}

// A field whose widget carries its offset and width as the properties `addr` and `len`.
Field described(Group group, const char* key, int offset, Format format, const char* widget,
                const char* label) {
    // Offset and width are the same as for a plain number; only the flag set next differs.
    Field field = number(group, key, offset, format, widget, label);
    field.property = true;
    return field;
}

// The length byte counts towards the width. The serial number at 56 with an area of 6 covers bytes
// 56 to 62, and the work mode follows at 63.
Field text(const char* key, int offset, int area, const char* widget, const char* label) {
    return Field{key, offset, 1 + area, Format::Text, widget, label, Group::Other};
}

// The whole byte is the index into the list, since shift and bits keep their defaults of 0 and 8.
// The group is fixed because choices occur only in advanced protection.
Field choice(const char* key, int offset, int list, const char* widget, const char* label) {
    Field field = number(Group::AdvancedProtection, key, offset, Format::Choice, widget, label);
    field.list = list;
    return field;
}

// Describes one part of a shared byte. With shift 3 and 2 bits the mask is 0x18 and the index runs
// from 0 to 3, matching the four items of list 8. A writer must keep the bits outside the mask,
// which belong to the neighbouring field.
Field packed(const char* key, int offset, int shift, int bits, int list, const char* widget,
             const char* label) {
    Field field = choice(key, offset, list, widget, label);
    // Replaces the Choice that choice() has set; the width of one byte stays right for both.
    field.format = Format::PackedChoice;
    field.shift = shift;
    field.bits = bits;
    return field;
}

// A field whose label repeats on the page, named together with the parameter it belongs to.
Field of(const char* subject, Field field) {
    // In the tables the subject is the other parameter's label written out again, including its
    // spaces and the kind of colon. When a label changes, its copies must change too.
    field.subject = subject;
    return field;
}

// Entries stand in page order, not in offset order. Pack voltages are U32 because 24 cells at 3000
// mV already make 72000, above the 65535 of a U16. Formats differ between neighbours: the
// discharge high temperatures at 156 and 157 are unsigned, the other temperatures here signed. The
// delays at 168 to 171 are stored shifted, so 5 seconds are the byte 20, while the temperature
// delay at 172 is a plain byte.
QVector<Field> protectionFields() {
    const Group g = Group::Protection;
    return {
        number(g, "cell_overvoltage_mv", 128, Format::U16, "lineEdit", "电芯过压(mV):"),
        of("电芯过压(mV):",
           number(g, "cell_overvoltage_release_mv", 130, Format::U16, "lineEdit_2", " 过压释放(mV):")),
        of("电芯过压(mV):",
           number(g, "cell_overvoltage_delay_s", 168, Format::Delay, "lineEdit_17", "延时(S):")),
        number(g, "cell_undervoltage_mv", 132, Format::U16, "lineEdit_4", "电芯欠压(mV):"),
        of("电芯欠压(mV):",
           number(g, "cell_undervoltage_release_mv", 134, Format::U16, "lineEdit_3", "欠压释放(mV):")),
        of("电芯欠压(mV):",
           number(g, "cell_undervoltage_delay_s", 169, Format::Delay, "lineEdit_18", "延时(S):")),
        number(g, "pack_overvoltage_mv", 136, Format::U32, "lineEdit_6", "电池过压(mV):"),
        of("电池过压(mV):",
           number(g, "pack_overvoltage_release_mv", 140, Format::U32, "lineEdit_5", "过压释放(mV):")),
        of("电池过压(mV):",
           number(g, "pack_overvoltage_delay_s", 170, Format::Delay, "lineEdit_19", "延时(S):")),
        number(g, "pack_undervoltage_mv", 144, Format::U32, "lineEdit_8", "电池欠压(mV):"),
        of("电池欠压(mV):",
           number(g, "pack_undervoltage_release_mv", 148, Format::U32, "lineEdit_7", "欠压释放(mV):")),
        of("电池欠压(mV):",
           number(g, "pack_undervoltage_delay_s", 171, Format::Delay, "lineEdit_20", "延时(S):")),
        number(g, "charge_over_temperature_c", 152, Format::S8, "lineEdit_10", "充电高温(℃ ):"),
        of("充电高温(℃ ):",
           number(g, "charge_over_temperature_release_c", 153, Format::S8, "lineEdit_9", "高温释放(℃ ):")),
        described(g, "charge_overcurrent_release_time", 165, Format::U8, "lineEdit_22",
                  "充电过流保护释放时间:"),
        number(g, "charge_under_temperature_c", 154, Format::S8, "lineEdit_12", "充电低温(℃ ):"),
        of("充电低温(℃ ):",
           number(g, "charge_under_temperature_release_c", 155, Format::S8, "lineEdit_11", "低温释放(℃ ):")),
        described(g, "discharge_overcurrent_release_time", 167, Format::U8, "lineEdit_23",
                  "放电过流保护释放时间:"),
        number(g, "discharge_over_temperature_c", 156, Format::U8, "lineEdit_14", "放电高温(℃ ):"),
        of("放电高温(℃ ):", number(g, "discharge_over_temperature_release_c", 157, Format::U8, "lineEdit_13",
                                   "高温释放(℃ ):")),
        described(g, "temperature_protection_delay_s", 172, Format::U8, "lineEdit_21",
                  "充放电高低温延时(S):"),
        number(g, "discharge_under_temperature_c", 158, Format::S8, "lineEdit_16", "放电低温(℃ ):"),
        of("放电低温(℃ ):", number(g, "discharge_under_temperature_release_c", 159, Format::S8, "lineEdit_15",
                                   "低温释放(℃ ):")),
    };
}

// Charge currents are unsigned and discharge currents signed, so the two must not be swapped.
// Bytes 98 and 99 each hold two packed choices. A byte 98 of 0x0D has 5 in its low three bits,
// which is "155mV" in list 7, and 1 in the next two, which is "100uS" in list 8. The other choices
// have a byte of their own.
QVector<Field> advancedProtectionFields() {
    const Group g = Group::AdvancedProtection;
    return {
        number(g, "charge_overcurrent_1_ma", 108, Format::U32, "lineEdit_55", "充电过流1:"),
        of("充电过流1:",
           number(g, "charge_overcurrent_1_delay_s", 164, Format::Delay, "lineEdit_56", "延时:")),
        choice("charge_overcurrent_2", 356, 0, "comboBox_13", "充电过流2:"),
        of("充电过流2:", choice("charge_overcurrent_2_delay", 357, 1, "comboBox_2", "延时:")),
        number(g, "discharge_overcurrent_1_ma", 116, Format::S32, "lineEdit_58", "放电过流1："),
        of("放电过流1：",
           number(g, "discharge_overcurrent_1_delay_s", 166, Format::Delay, "lineEdit_57", "延时:")),
        choice("discharge_overcurrent_2", 350, 0, "comboBox_10", "放电过流2："),
        of("放电过流2：", choice("discharge_overcurrent_2_delay", 351, 2, "comboBox_4", "延时:")),
        choice("discharge_overcurrent_3", 352, 3, "comboBox_11", "放电过流3："),
        of("放电过流3：", choice("discharge_overcurrent_3_delay", 353, 4, "comboBox_5", "延时:")),
        choice("short_circuit", 354, 5, "comboBox_12", "短路保护："),
        of("短路保护：", choice("short_circuit_delay", 355, 6, "comboBox_6", "延时:")),
        packed("ti_short_circuit_voltage", 98, 0, 3, 7, "comboBox_14", "TI短路电压："),
        of("TI短路电压：", packed("ti_short_circuit_delay", 98, 3, 2, 8, "comboBox_7", "延时:")),
        packed("ti_overcurrent_voltage", 99, 0, 4, 9, "comboBox_15", "TI硬件过流电压："),
        of("TI硬件过流电压：", packed("ti_overcurrent_delay", 99, 4, 4, 10, "comboBox_8", "延时:")),
        described(g, "adc_minimum_current_ma", 52, Format::U16, "lineEdit_73", "ADC最小采集电流："),
        described(g, "sleep_time", 26, Format::U16, "lineEdit_74", "休眠时间:"),
        described(g, "fast_charge_voltage_mv", 12, Format::S32, "lineEdit_76", "快速充电电压:"),
        described(g, "fast_charge_current_ma", 16, Format::U16, "lineEdit_77", "快速充电电流:"),
    };
}

// The group tells where a field stands on the page, not what it means: the current calibration and
// the work mode are here beside the warnings. The two calibration offsets come from the shared
// constants, so that other users of those bytes cannot drift away from this table. The offset is
// an S16 at 184 and fills 184 and 185; the factor follows at 186.
QVector<Field> warningFields() {
    const Group g = Group::Warning;
    return {
        number(g, "charge_overcurrent_warning_ma", 112, Format::U32, "lineEdit_25", "充电过流警告:"),
        number(g, "discharge_overcurrent_warning_ma", 120, Format::S32, "lineEdit_26", "放电过流警告："),
        number(g, "cell_undervoltage_warning_mv", 96, Format::U16, "lineEdit_27", "电芯欠压警告："),
        number(g, "pack_undervoltage_warning_mv", 100, Format::U32, "lineEdit_28", "电池欠压警告："),
        number(g, "charge_high_temperature_warning_c", 160, Format::S8, "lineEdit_30", "充电高温警告:"),
        number(g, "charge_low_temperature_warning_c", 161, Format::S8, "lineEdit_29", "充电低温警告:"),
        number(g, "discharge_high_temperature_warning_c", 162, Format::S8, "lineEdit_32", "放电高温警告:"),
        number(g, "discharge_low_temperature_warning_c", 163, Format::S8, "lineEdit_31", "放电低温警告:"),
        number(g, "current_offset", CURRENT_OFFSET, Format::S16, "lineEdit_50", "电流偏移量:"),
        number(g, "current_factor", CURRENT_FACTOR, Format::U16, "lineEdit_60", "电流校正值:"),
        number(g, "work_mode", 63, Format::U8, "lineEdit_69", "工作模式:"),
        described(g, "charge_voltage_difference_mv", 104, Format::U16, "lineEdit_70", "电池充电压差:"),
        described(g, "discharge_voltage_difference_mv", 106, Format::U16, "lineEdit_71", "电池放电压差:"),
        described(g, "discharge_stop_soc_percent", 24, Format::U16, "lineEdit_72", "停止放电电量:"),
        described(g, "soc_capacity_compensation_percent", 173, Format::U8, "lineEdit_75", "SOC容量补偿:"),
    };
}

// The text areas leave no gap: the battery type fills 64 to 79 and the manufacturer 80 to 95,
// right before the cell warning voltage at 96. A longer area would run into the next parameter.
QVector<Field> otherFields() {
    const Group g = Group::Other;
    QVector<Field> list = {
        number(g, "main_series", MAIN_SERIES, Format::U8, "lineEdit_47", "主电池串数:"),
        number(g, "secondary_series", SECONDARY_SERIES, Format::U8, "lineEdit_59", "副电池串数:"),
        number(g, "design_voltage_mv", 4, Format::U32, "lineEdit_49", "设计电压:"),
        number(g, "design_capacity_mah", 0, Format::U32, "lineEdit_36", "设计容量:"),
        number(g, "full_charge_capacity_mah", 8, Format::U32, "lineEdit_42", "满充容量:"),
        number(g, "soc100_current_ma", 30, Format::U16, "lineEdit_46", "SOC100%电流:"),
        number(g, "soc100_voltage_mv", 32, Format::U32, "lineEdit_33", "SOC100%电压:"),
        number(g, "soc0_voltage_mv", 36, Format::U32, "lineEdit_35", "SOC0%电压:"),
        text("serial_number", 56, 6, "lineEdit_53", "序列号："),
        number(g, "production_date", 20, Format::Date, "dateEdit", "生产日期："),
        number(g, "edv0_mv", 48, Format::U32, "lineEdit_43", "EDV0："),
        number(g, "edv1_mv", 44, Format::U32, "lineEdit_39", "EDV1："),
        number(g, "edv2_mv", 40, Format::U32, "lineEdit_34", "EDV2："),
        number(g, "precharge_voltage_mv", 54, Format::U16, "lineEdit_38", "预充开启电压："),
        number(g, "balance_start_voltage_mv", BALANCE_START_VOLTAGE, Format::U16, "lineEdit_44",
               "均衡开启电压："),
        number(g, "balance_start_difference_mv", BALANCE_START_DIFFERENCE, Format::U8, "lineEdit_48",
               "均衡开启压差："),
        number(g, "balance_stop_difference_mv", BALANCE_STOP_DIFFERENCE, Format::U8, "lineEdit_41",
               "均衡关闭压差："),
        text("manufacturer", 80, 15, "lineEdit_52", "制造商："),
        text("battery_type", 64, 15, "lineEdit_40", "电池类型："),
        number(g, "cycle_count", 22, Format::U16, "lineEdit_51", "循环次数："),
        number(g, "heating_on_temperature_c", 200, Format::S8, "lineEdit_45", "开启加热温度(℃):"),
        number(g, "heating_off_temperature_c", 201, Format::S8, "lineEdit_54", "关闭加热温度(℃):"),
    };
    // The three arrays run in parallel: entry 0 of each belongs to sensor 1. An entry added to or
    // moved in one must be matched in the other two and in the loop's bound.
    static const char* const CORRECTION_KEYS[] = {"temperature_correction_1", "temperature_correction_2",
                                                  "temperature_correction_3", "temperature_correction_4",
                                                  "temperature_correction_5", "temperature_correction_6",
                                                  "temperature_correction_7", "temperature_correction_8"};
    static const char* const CORRECTION_WIDGETS[] = {"lineEdit_61", "lineEdit_62", "lineEdit_63",
                                                     "lineEdit_64", "lineEdit_65", "lineEdit_66",
                                                     "lineEdit_67", "lineEdit_68"};
    static const char* const CORRECTION_LABELS[] = {
        "温度校正值1:", "温度校正值2:", "温度校正值3:", "温度校正值4:",
        "温度校正值5:", "温度校正值6:", "温度校正值7:", "温度校正值8:"};
    // One byte per sensor, so sensor 1 is at 192 and sensor 8 at 199. The byte after them, 200, is
    // already the temperature that switches heating on.
    for (int sensor = 0; sensor < 8; ++sensor)
        list << number(g, CORRECTION_KEYS[sensor], TEMPERATURE_CORRECTIONS + sensor, Format::U8,
                       CORRECTION_WIDGETS[sensor], CORRECTION_LABELS[sensor]);
    return list;
}

} // namespace

// Defined by exclusion, so Delay counts as a number, and so would a newly added format unless it
// is named here.
bool Field::isNumber() const {
    return !isChoice() && format != Format::Text && format != Format::Date;
}

const QVector<Field>& fields() {
    // Built at the first call and not changed afterwards, which is what lets callers keep pointers
    // to its entries. The order of the four groups is also the order in which bulkwrite::compare()
    // reports differing fields.
    static const QVector<Field> table =
        protectionFields() + advancedProtectionFields() + warningFields() + otherFields();
    return table;
}

// Names are compared exactly, including case. An unknown name gives null, so the caller has to
// test the result before using it.
const Field* fieldByWidget(const QString& objectName) {
    for (const Field& field : fields()) {
        if (objectName == QLatin1String(field.widget))
            return &field;
    }
    return nullptr;
}

// Works like fieldByWidget(), but on the command-line name. Keys must stay unique, since the scan
// stops at the first match.
const Field* fieldByKey(const QString& key) {
    for (const Field& field : fields()) {
        if (key == QLatin1String(field.key))
            return &field;
    }
    return nullptr;
}

const QStringList& choiceList(int list) {
    // An item's position is the index stored on the board, so inserting or reordering items would
    // change the meaning of existing images. The steps are uneven and cannot be calculated: in
    // list 0 index 12 is "140mV" and index 13 is "160mV". The position of a list is the number
    // that the fields name; list 0 serves both second-level overcurrent thresholds.
    static const QVector<QStringList> lists = {
        {"20mV", "30mV", "40mV", "50mV", "60mV", "70mV", "80mV", "90mV", "100mV", "110mV", "120mV", "130mV",
         "140mV", "160mV", "180mV", "200mV"},
        {"10mS", "20mS", "40mS", "60mS", "80mS", "100mS", "200mS", "400mS", "600mS", "800mS", "1S", "2S",
         "4S", "8S", "10S", "20S"},
        {"50mS", "100mS", "200mS", "400mS", "600mS", "800mS", "1S", "2S", "4S", "6S", "8S", "10S", "15S",
         "20S", "30S", "40S"},
        {"30mV", "40mV", "50mV", "60mV", "70mV", "80mV", "90mV", "100mV", "120mV", "140mV", "160mV", "180mV",
         "200mV", "300mV", "400mV", "500mV"},
        {"10mS", "20mS", "40mS", "80mS", "160mS", "240mS", "320mS", "400mS", "600mS", "800mS", "1S", "2S",
         "4S", "8S", "10S", "20S"},
        {"50mV", "80mV", "110mV", "140mV", "170mV", "200mV", "230mV", "260mV", "290mV", "320mV", "350mV",
         "400mV", "500mV", "600mV", "800mV", "1000mV"},
        {"0uS", "64uS", "128uS", "192uS", "256uS", "320uS", "384uS", "448uS", "512uS", "576uS", "640uS",
         "704uS", "768uS", "832uS", "896uS", "960uS"},
        {"44mV", "67mV", "89mV", "111mV", "133mV", "155mV", "178mV", "200mV"},
        {"70uS", "100uS", "200uS", "400uS"},
        {"17mV", "22mV", "28mV", "33mV", "39mV", "44mV", "50mV", "56mV", "61mV", "67mV", "72mV", "78mV",
         "83mV", "89mV", "94mV", "100mV"},
        {"8mS", "20mS", "40mS", "80mS", "160mS", "320mS", "640mS", "1280mS"},
    };
    // A field that is not a choice has list -1, which is no valid position, so callers test
    // isChoice() before they ask for the items.
    return lists.at(list);
}

} // namespace eeprommap
