/*
 * Moves the connection settings between QSettings and a plain struct, and turns them into usable
 * port parameters. Loading checks the poll interval, the address and the baud rate and swaps a bad
 * value for its default, noting each swap; load drops these notes and outOfRange returns them. The
 * other texts pass through unchecked and get their fallbacks in SerialParameters. In the numbers,
 * 0 means absent, and pollSeconds and batteryAddress resolve it to a default.
 */
#include "link/connection_settings.h"

#include "link/protocol.h"

#include <QRegularExpression>
#include <QSettings>
#include <optional>

namespace {

const char KEY_PORT_NAME[] = "PortName";
const char KEY_BAUD_RATE[] = "BaudRate";
const char KEY_DATA_BITS[] = "DataBits";
const char KEY_STOP_BITS[] = "StopBits";
const char KEY_PARITY[] = "Parity";
const char KEY_INTERVAL[] = "Interval";
const char KEY_ADDRESS[] = "BaAddr";
const char KEY_READ_ONLY[] = "ReadOnly";

bool isKnownBaudRate(int baud) {
    return baud == 9600 || baud == 19200 || baud == 38400 || baud == 57600 ||
           baud == settingsstore::DEFAULT_BAUD_RATE;
}

QString replacement(const char* key, const QString& stored, const QString& used) {
    return QStringLiteral("%1 %2 → %3").arg(QLatin1String(key), stored, used);
}

// The window stores decimal numbers; an address may also be typed as it is shown, "0x17".
std::optional<int> decimalNumber(const QString& text) {
    // toInt alone would also take a sign or surrounding spaces; the pattern leaves plain digits,
    // and toInt then refuses what overflows an int.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    bool fits = false;
    const int value = text.toInt(&fits);
    return digits.match(text).hasMatch() && fits ? std::optional<int>(value) : std::nullopt;
}

std::optional<int> decimalOrHexadecimalNumber(const QString& text) {
    static const QRegularExpression hexadecimal(QStringLiteral("^0[xX][0-9A-Fa-f]+$"));
    // Text without a full 0x form falls through to the decimal reading, so "23" and "0x17" both
    // give 23, while "17" stays decimal 17 and a bare "0x" is refused by both.
    if (!hexadecimal.match(text).hasMatch())
        return decimalNumber(text);
    bool fits = false;
    const int value = text.mid(2).toInt(&fits, 16);
    return fits ? std::optional<int>(value) : std::nullopt;
}

// How a stored number is read, the range it must be in (or 0, which stands for absent) and what
// takes its place otherwise.
struct NumberRule {
    std::optional<int> (*parse)(const QString&);
    int min;
    int max;
    int fallback;
};

const NumberRule INTERVAL_RULE{decimalNumber, settingsstore::MIN_POLL_SECONDS,
                               settingsstore::MAX_POLL_SECONDS, settingsstore::DEFAULT_POLL_SECONDS};
const NumberRule ADDRESS_RULE{decimalOrHexadecimalNumber, protocol::MIN_ADDRESS, protocol::MAX_ADDRESS,
                              protocol::DEFAULT_ADDRESS};

// The settings as the store holds them, texts until they are checked.
class StoredSettings {
public:
    StoredSettings() : store(settingsstore::organisation(), settingsstore::applicationName()) {}

    // A hand-edited value with a comma reads as a list: its text as written.
    QString text(const char* key) const {
        const QVariant value = store.value(QLatin1String(key));
        return value.type() == QVariant::StringList ? value.toStringList().join(QLatin1String(", "))
                                                    : value.toString();
    }

    // A hand-edited or damaged store must not reach the poll timer or the bus: a present value
    // that the rule refuses takes its fallback, named in `replaced` as it was stored. Absent: 0.
    int number(const char* key, const NumberRule& rule, QStringList& replaced) const {
        const QString stored = text(key);
        if (stored.isEmpty())
            return 0;
        const std::optional<int> value = rule.parse(stored);
        // A stored 0 passes although it is below the minimum, as it means the same as an absent
        // key. An interval of "1" is under the minimum of 2, so 3 is returned and "Interval 1 → 3"
        // is noted.
        if (value && (*value == 0 || (*value >= rule.min && *value <= rule.max)))
            return *value;
        replaced << replacement(key, stored, QString::number(rule.fallback));
        return rule.fallback;
    }

private:
    QSettings store;
};

ConnectionSettings loadChecked(QStringList& replaced) {
    const StoredSettings stored;
    ConnectionSettings s;
    s.portName = stored.text(KEY_PORT_NAME);
    s.baudRate = stored.text(KEY_BAUD_RATE);
    s.dataBits = stored.text(KEY_DATA_BITS);
    s.stopBits = stored.text(KEY_STOP_BITS);
    s.parity = stored.text(KEY_PARITY);
    s.interval = stored.number(KEY_INTERVAL, INTERVAL_RULE, replaced);
    s.batteryAddress = stored.number(KEY_ADDRESS, ADDRESS_RULE, replaced);
    // Any text other than "true", in whatever case, reads as false, and so does an absent key.
    s.readOnly = stored.text(KEY_READ_ONLY).compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
    // An absent baud rate stays empty and is not reported. Text that is no number converts to 0,
    // which is not a known rate, so it is replaced like an unsupported one.
    if (!s.baudRate.isEmpty() && !isKnownBaudRate(s.baudRate.toInt())) {
        const QString baud = QString::number(settingsstore::DEFAULT_BAUD_RATE);
        replaced << replacement(KEY_BAUD_RATE, s.baudRate, baud);
        s.baudRate = baud;
    }
    return s;
}

} // namespace

namespace settingsstore {

int pollSeconds(const ConnectionSettings& settings) {
    return settings.interval > 0 ? settings.interval : DEFAULT_POLL_SECONDS;
}

// The address is checked again here because the struct can hold 0 for absent, or a value that did
// not come through load.
int batteryAddress(const ConnectionSettings& settings) {
    const int address = settings.batteryAddress;
    const bool onTheBus = address >= protocol::MIN_ADDRESS && address <= protocol::MAX_ADDRESS;
    return onTheBus ? address : protocol::DEFAULT_ADDRESS;
}

QString outOfRangeNote() {
    // Reads the store afresh, so the note describes what is stored now, not a struct loaded
    // earlier.
    const QStringList replaced = ConnectionSettings::outOfRange();
    if (replaced.isEmpty())
        return QString();
    return QStringLiteral("stored settings out of range, defaults used: ") +
           replaced.join(QLatin1String(", "));
}

} // namespace settingsstore

ConnectionSettings ConnectionSettings::load() {
    QStringList replaced;
    return loadChecked(replaced);
}

QStringList ConnectionSettings::outOfRange() {
    QStringList replaced;
    loadChecked(replaced);
    return replaced;
}

// Writes the fields as they are. Settings that were loaded with replacements therefore overwrite
// the bad stored values with the defaults, after which outOfRange no longer names them. An absent
// number is saved as 0, which loads as absent again.
void ConnectionSettings::save() const {
    QSettings store(settingsstore::organisation(), settingsstore::applicationName());
    store.setValue(KEY_BAUD_RATE, baudRate);
    store.setValue(KEY_PORT_NAME, portName);
    store.setValue(KEY_DATA_BITS, dataBits);
    store.setValue(KEY_STOP_BITS, stopBits);
    store.setValue(KEY_PARITY, parity);
    store.setValue(KEY_INTERVAL, interval);
    store.setValue(KEY_ADDRESS, batteryAddress);
    store.setValue(KEY_READ_ONLY, readOnly);
}

// Each field is changed only for a text it recognises and otherwise keeps its initial value. Empty
// settings thus give 115200 baud, 8 data bits, no parity and one stop bit; a parity of "even" is
// accepted in any case.
SerialParameters SerialParameters::fromSettings(const ConnectionSettings& settings) {
    SerialParameters p;
    const int baud = settings.baudRate.toInt();
    if (isKnownBaudRate(baud))
        p.baudRate = baud;
    if (settings.dataBits.toInt() == 7)
        p.dataBits = QSerialPort::Data7;
    if (settings.parity.compare(QLatin1String("Even"), Qt::CaseInsensitive) == 0)
        p.parity = QSerialPort::EvenParity;
    else if (settings.parity.compare(QLatin1String("Odd"), Qt::CaseInsensitive) == 0)
        p.parity = QSerialPort::OddParity;
    if (settings.stopBits.toInt() == 2)
        p.stopBits = QSerialPort::TwoStop;
    return p;
}

bool isAcceptedPortName(const QString& name) {
    if (name.startsWith(QLatin1String("COM"), Qt::CaseInsensitive))
        return true;
    if (name.startsWith(QLatin1Char('/')))
        return true;
    // A bare system name needs something after "tty" and may hold no slash, since it is later put
    // behind "/dev/" and must name an entry directly in that folder.
    return name.startsWith(QLatin1String("tty")) && name.size() > 3 && !name.contains(QLatin1Char('/'));
}
