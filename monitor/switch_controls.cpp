/*
 * Describes the switches kept as bits of one byte and derives their texts from that byte's current
 * value. State and button texts both go through the same bit test, so they cannot disagree for the
 * same flags.
 */
#include "monitor/switch_controls.h"

#include "link/protocol.h"
#include "monitor/value_text.h"

#include <QCoreApplication>

namespace switchcontrols {

namespace {

QString translated(const char* source) {
    return QCoreApplication::translate("UIDemo01", source);
}

} // namespace

const QVector<SwitchBit>& switchBits() {
    static const QVector<SwitchBit> table = {
        {0, "label_2", QT_TRANSLATE_NOOP("UIDemo01", "充电MOS"), "pushButton_10"},
        {1, "label_4", QT_TRANSLATE_NOOP("UIDemo01", "放电MOS"), "pushButton_11"},
        {2, "label_43", QT_TRANSLATE_NOOP("UIDemo01", "预充功能"), "pushButton_5"},
        {3, "label_46", QT_TRANSLATE_NOOP("UIDemo01", "预放功能"), "pushButton_9"},
    };
    return table;
}

// With flags 0x05, bit 2 gives 0x05 >> 2 = 1, so it is on; bit 1 gives 2, whose lowest bit is 0,
// so it is off.
bool isBitOn(uint8_t flags, int bit) {
    return (flags >> bit) & 1U;
}

bool isOn(const SwitchBit& entry, uint8_t flags) {
    return isBitOn(flags, entry.bit);
}

QString stateText(const SwitchBit& entry, uint8_t flags) {
    const QString state = isOn(entry, flags) ? QCoreApplication::translate("UIDemo01", "已开启")
                                             : QCoreApplication::translate("UIDemo01", "已关闭");
    return QStringLiteral("%1 %2").arg(translated(entry.caption), state);
}

// The state is inverted because the button names the action, not the present state.
QString buttonText(const SwitchBit& entry, uint8_t flags) {
    return valuetext::onOff(!isOn(entry, flags));
}

uint8_t commandByte(bool on) {
    return on ? protocol::SWITCH_ON : protocol::SWITCH_OFF;
}

} // namespace switchcontrols
