#pragma once

#include <QStringList>
#include <QVector>
#include <array>
#include <cstdint>

// Where the host finds what it reads and writes in the board's 512-byte parameter EEPROM. No
// other place names an offset into it: the parameter page, the parameter files, the command line
// and the other pages all take their offsets from here.
namespace eeprommap {

constexpr int SECONDARY_SERIES = 28;          // u8, cells in series of the second string
constexpr int MAIN_SERIES = 29;               // u8, cells in series of the main string
constexpr int BALANCE_START_VOLTAGE = 174;    // u16, mV
constexpr int BALANCE_START_DIFFERENCE = 176; // u8, mV
constexpr int BALANCE_STOP_DIFFERENCE = 177;  // u8, mV
constexpr int AFE_REGISTERS = 0x100;          // the front-end chip's registers, 0x100 to 0x11C
constexpr int AFE_REGISTER_COUNT = 29;
constexpr uint16_t SWITCH_FLAGS = 285; // u8, charge MOS, discharge MOS, pre-charge, pre-discharge
constexpr int CELL_GAINS = 0x11E;      // 32 x u16, gain of cell n at CELL_GAINS + 2(n - 1)

// The calibration page's fields.
constexpr int CURRENT_OFFSET = 184; // s16, mA; its high byte is what "clear offset" zeroes
constexpr int CURRENT_OFFSET_HIGH = CURRENT_OFFSET + 1;
constexpr int CURRENT_FACTOR = 0xBA;          // u16, scales the board's current reading
constexpr int TEMPERATURE_CORRECTIONS = 0xC0; // 8 x u8, added to sensor k's reading at + (k - 1)

// The blocks of 16 bytes that every read cycle fetches, in the order it asks for them.
constexpr std::array<uint16_t, 11> READ_CYCLE_BLOCKS = {
    0x0010,                  // the series counts
    0x00A0,          0x00B0, // temperature warnings and balancing thresholds
    0x0110,                  // front-end registers
    CELL_GAINS,              // cell gains 1 to 8
    CELL_GAINS + 16,         // cell gains 9 to 16
    CELL_GAINS + 32,         // cell gains 17 to 24
    CELL_GAINS + 48,         // cell gains 25 to 32
    0x00BA,          0x00C0, // current factor and temperature corrections
    SWITCH_FLAGS,            // the switch byte
};

// How a field's bytes hold its value.
enum class Format {
    U8,
    U16,
    U32,
    S8,
    S16,
    S32,
    Delay,        // seconds shifted left by two bits
    Text,         // a length byte, then a text area
    Date,         // u16 (year - 1980) * 512 + month * 32 + day
    Choice,       // the index of an item of a choice list
    PackedChoice, // an index in a bit field of a byte shared with another
};

enum class Group { Protection, AdvancedProtection, Warning, Other };

// One parameter of the page. `width` counts every byte the field's writers cover (for a text
// field the length byte and the whole area).
struct Field {
    const char* key; // English name on the command line
    int offset;
    int width;
    Format format;
    const char* widget; // object name on the parameter page
    const char* label;  // the page's label beside it (source text)
    Group group;
    int list = -1;         // choice list 0 (L1) to 10 (L11)
    int shift = 0;         // packed choice: lowest bit of its field
    int bits = 8;          // packed choice: bits of its field
    bool property = false; // the widget carries `addr` and `len`
    // The label of the parameter this one belongs to, where the label alone repeats ("延时:").
    const char* subject = nullptr;

    bool isNumber() const;
    bool isChoice() const { return format == Format::Choice || format == Format::PackedChoice; }
    // Bytes of a text field's area, after the length byte.
    int textArea() const { return width - 1; }
    uint8_t bitMask() const { return static_cast<uint8_t>(((1u << bits) - 1u) << shift); }
};

constexpr int CHOICE_LISTS = 11;

// Every field of the parameter page, group by group in the page's order.
const QVector<Field>& fields();
const Field* fieldByWidget(const QString& objectName);
const Field* fieldByKey(const QString& key);
// The items of choice list 0 to 10, as the page shows them.
const QStringList& choiceList(int list);

} // namespace eeprommap
