/*
 * Renders the register copy held in an EEPROM image as text, pairing each byte from AFE_REGISTERS
 * on with the name at the same index. DumpAfeRegisters() sends those lines to the debug output.
 */
#include "params/afe_registers.h"

#include "params/eeprom_map.h"

#include <QDebug>

namespace afe {

namespace {

// The semicolon of the thirteenth name is what the board's tooling has always printed.
const char* const REGISTER_NAMES[eeprommap::AFE_REGISTER_COUNT] = {
    "SCONF1",       "SCONF2",      "OVT_LDRT_OVH", "OVL",       "UVT_OVRH",      "OVRL",
    "UV",           "UVR",         "BALV",         "PREV",      "L0V",           "PFV",
    "OCD1V_OCD1T;", "OCD2V_OCD2T", "SCV_SCT",      "OCCV_OCCT", "MOST_OCRT_PFT", "OTC",
    "OTCR",         "UTC",         "UTCR",         "OTD",       "OTDR",          "UTD",
    "UTDR",         "TR",          "CONF",         "BFLAG1",    "BFLAG2",
};

} // namespace

QStringList registerDumpLines(const uint8_t* image) {
    QStringList lines;
    lines << QStringLiteral("=========0x100~0x11c======");
    for (int i = 0; i < eeprommap::AFE_REGISTER_COUNT; ++i) {
        const int offset = eeprommap::AFE_REGISTERS + i;
        // Register 12 prints as "[OCD1V_OCD1T;] [0x10c]" and its byte. The last offset read is
        // 0x11c, so the image must reach that far.
        lines << QString::asprintf("[%s] [0x%02x] %02x ", REGISTER_NAMES[i], offset, image[offset]);
    }
    lines << QStringLiteral("===========================");
    return lines;
}

QString registerName(int index) {
    return QLatin1String(REGISTER_NAMES[index]);
}

} // namespace afe

void DumpAfeRegisters(const uint8_t* image) {
    // noquote() keeps qDebug() from putting each line in quotation marks.
    for (const QString& line : afe::registerDumpLines(image))
        qDebug().noquote() << line;
}
