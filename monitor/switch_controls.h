#pragma once

#include <QString>
#include <QVector>
#include <cstdint>

// The four functions kept as bits of the switch byte of the EEPROM (charge MOS, discharge MOS,
// pre-charge, pre-discharge) and the two switched by their own commands (heating, balancing).
namespace switchcontrols {

struct SwitchBit {
    int bit;
    const char* stateLabel; // object name of the label showing the state
    const char* caption;    // source text; translated in the "UIDemo01" context
    const char* button;     // object name of the button that toggles the bit
};

const QVector<SwitchBit>& switchBits();

bool isBitOn(uint8_t flags, int bit);
bool isOn(const SwitchBit& entry, uint8_t flags);
// "充电MOS 已开启": caption and state, translated.
QString stateText(const SwitchBit& entry, uint8_t flags);
// What the next click does: translated "关闭" (switch off) when on, "开启" (switch on) when off.
QString buttonText(const SwitchBit& entry, uint8_t flags);

// Request byte of a heating or balancing command.
uint8_t commandByte(bool on);

} // namespace switchcontrols
