/*
 * Turns live values into the texts that are shown and logged, and reads some of those texts back
 * into integers. Voltages and currents share one helper that writes thousandths with three
 * decimals. Reading goes the other way: the unit is cut off the end first, then what is left must
 * be plain digits. The readers depend on the unit and the number of decimals that the writers use,
 * so a change to either has to be made on both sides.
 */
#include "monitor/value_text.h"

#include <QCoreApplication>
#include <cstdlib>

namespace valuetext {

namespace {

QString thousandths(qint64 value, const char* unit) {
    // QString::number() ignores the locale, so the decimal mark is the point that thousandthsIn()
    // looks for. -500 gives "-0.500".
    return QString::number(value / 1000.0, 'f', 3) + QLatin1String(unit);
}

QString hexByte(uint8_t value) {
    // Padded with a zero to two digits: 5 gives "05".
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0'));
}

constexpr char CELSIUS_SIGN[] = "℃";

// The text without its unit; none when it does not end with the unit.
std::optional<std::string_view> withoutUnit(std::string_view text, std::string_view unit) {
    // A text that is nothing but the unit fails as well, so a result has at least one character.
    // It is a view into the caller's text and must not outlive it.
    if (text.size() <= unit.size() || text.substr(text.size() - unit.size()) != unit)
        return std::nullopt;
    return text.substr(0, text.size() - unit.size());
}

// Decimal digits, with a minus sign before them when `signedValue`.
std::optional<int64_t> wholeNumber(std::string_view digits, bool signedValue) {
    const bool negative = signedValue && !digits.empty() && digits.front() == '-';
    if (negative)
        digits.remove_prefix(1);
    // Eighteen digits stay below 10^18, which int64_t holds, so the loop cannot overflow. Leading
    // zeros count towards the limit.
    constexpr size_t MAX_DIGITS = 18;
    if (digits.empty() || digits.size() > MAX_DIGITS)
        return std::nullopt;
    int64_t value = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// "-1.500" -> -1500, as thousandths() writes it: exactly three decimals.
std::optional<int64_t> thousandthsIn(std::string_view text, std::string_view unit) {
    constexpr size_t DECIMALS = 3;
    const auto number = withoutUnit(text, unit);
    // At least one character must stand before the point, which keeps front() below valid.
    // "3300mV" also ends in V but is turned away here, having no point.
    if (!number || number->size() <= DECIMALS + 1 || (*number)[number->size() - DECIMALS - 1] != '.')
        return std::nullopt;
    const std::string_view whole = number->substr(0, number->size() - DECIMALS - 1);
    const auto units = wholeNumber(whole, true);
    const auto fraction = wholeNumber(number->substr(number->size() - DECIMALS), false);
    if (!units || !fraction)
        return std::nullopt;
    const int64_t magnitude = std::abs(*units) * 1000 + *fraction;
    // The sign is taken from the text, because "-0.500" has units of 0 and would lose it. For
    // "-1.500" the units are -1 and the fraction 500: 1 * 1000 + 500, negated.
    return whole.front() == '-' ? -magnitude : magnitude;
}

std::optional<int64_t> integerIn(std::string_view text, std::string_view unit, bool signedValue) {
    const auto number = withoutUnit(text, unit);
    return number ? wholeNumber(*number, signedValue) : std::nullopt;
}

} // namespace

std::optional<int64_t> millivoltsIn(std::string_view text) {
    return thousandthsIn(text, "V");
}

std::optional<int64_t> milliampsIn(std::string_view text) {
    return thousandthsIn(text, "A");
}

std::optional<int64_t> percentIn(std::string_view text) {
    return integerIn(text, "%", false);
}

std::optional<int64_t> milliampHoursIn(std::string_view text) {
    return integerIn(text, "mAh", false);
}

std::optional<int64_t> celsiusIn(std::string_view text) {
    // The sign takes several bytes in UTF-8, so it is matched as a string and not as one char.
    return integerIn(text, CELSIUS_SIGN, true);
}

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
    // Looked up at each call, so the text follows the translator installed at that moment.
    return milliamps > 0 ? QCoreApplication::translate("UIDemo01", "充电")
                         : QCoreApplication::translate("UIDemo01", "放电");
}

QString onOff(bool on) {
    return on ? QCoreApplication::translate("UIDemo01", "开启")
              : QCoreApplication::translate("UIDemo01", "关闭");
}

QStringList chipStateLog(const livedata::ChipState& state) {
    const auto& r = state.registers;
    // Registers are named by position alone: index 0 is printed as CONF, index 7 as eeprom.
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
