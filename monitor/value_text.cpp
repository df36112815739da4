#include "monitor/value_text.h"

#include <QCoreApplication>

namespace valuetext {

namespace {

QString thousandths(qint64 value, const char* unit) {
    return QString::number(value / 1000.0, 'f', 3) + QLatin1String(unit);
}

QString hexByte(uint8_t value) {
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

} // namespace

QString volts(uint32_t millivolts) {
    return thousandths(millivolts, "V");
}

QString amps(int32_t milliamps) {
    return thousandths(milliamps, "A");
}

QString percent(int value) {
    return QStringLiteral("%1%").arg(value);
}

QString milliampHours(uint32_t mah) {
    return QStringLiteral("%1mAh").arg(mah);
}

QString millivolts(qint64 millivolts) {
    return QStringLiteral("%1mV").arg(millivolts);
}

QString celsius(int degrees) {
    return QStringLiteral("%1℃").arg(degrees);
}

QString date(const livedata::PackedDate& date) {
    return QStringLiteral("%1-%2-%3").arg(date.year).arg(date.month).arg(date.day);
}

QString chargeState(int32_t milliamps) {
    return milliamps > 0 ? QCoreApplication::translate("UIDemo01", "充电")
                         : QCoreApplication::translate("UIDemo01", "放电");
}

QString onOff(bool on) {
    return on ? QCoreApplication::translate("UIDemo01", "开启")
              : QCoreApplication::translate("UIDemo01", "关闭");
}

QStringList chipStateLog(const livedata::ChipState& state) {
    const auto& r = state.registers;
    return {
        QStringLiteral("==========IC STATE:========"),
        QStringLiteral("CONF: %1 BSTATUS1:%2 BSTATUS2: %3 BSTATUS3: %4")
            .arg(hexByte(r[0]), hexByte(r[1]), hexByte(r[2]), hexByte(r[3])),
        QStringLiteral("BFLAG1: %1 BFLAG2: %2 RSTSTAT: %3 eeprom: %4")
            .arg(hexByte(r[4]), hexByte(r[5]), hexByte(r[6]), hexByte(r[7])),
        QStringLiteral("==========================="),
    };
}

QString balanceMaskLog(uint32_t mask) {
    return QStringLiteral("jh: 0x%1").arg(mask, 0, 16);
}

} // namespace valuetext
