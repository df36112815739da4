#include "link/connection_settings.h"

#include "link/protocol.h"

#include <QSettings>

namespace {

const char KEY_PORT_NAME[] = "PortName";
const char KEY_BAUD_RATE[] = "BaudRate";
const char KEY_DATA_BITS[] = "DataBits";
const char KEY_STOP_BITS[] = "StopBits";
const char KEY_PARITY[] = "Parity";
const char KEY_INTERVAL[] = "Interval";
const char KEY_ADDRESS[] = "BaAddr";

bool isKnownBaudRate(int baud) {
    return baud == 9600 || baud == 19200 || baud == 38400 || baud == 57600 ||
           baud == settingsstore::DEFAULT_BAUD_RATE;
}

QString replacement(const char* key, const QString& stored, const QString& used) {
    return QStringLiteral("%1 %2 → %3").arg(QLatin1String(key), stored, used);
}

// A hand-edited or damaged store must not reach the poll timer or the bus: every present value
// outside its range takes its default.
QStringList replaceOutOfRange(ConnectionSettings& s) {
    QStringList replaced;
    if (s.interval != 0 &&
        (s.interval < settingsstore::MIN_POLL_SECONDS || s.interval > settingsstore::MAX_POLL_SECONDS)) {
        replaced << replacement(KEY_INTERVAL, QString::number(s.interval),
                                QString::number(settingsstore::DEFAULT_POLL_SECONDS));
        s.interval = settingsstore::DEFAULT_POLL_SECONDS;
    }
    if (s.batteryAddress != 0 &&
        (s.batteryAddress < protocol::MIN_ADDRESS || s.batteryAddress > protocol::MAX_ADDRESS)) {
        replaced << replacement(KEY_ADDRESS, QString::number(s.batteryAddress),
                                QString::number(protocol::DEFAULT_ADDRESS));
        s.batteryAddress = protocol::DEFAULT_ADDRESS;
    }
    if (!s.baudRate.isEmpty() && !isKnownBaudRate(s.baudRate.toInt())) {
        const QString baud = QString::number(settingsstore::DEFAULT_BAUD_RATE);
        replaced << replacement(KEY_BAUD_RATE, s.baudRate, baud);
        s.baudRate = baud;
    }
    return replaced;
}

ConnectionSettings loadStored() {
    QSettings store(settingsstore::organisation(), settingsstore::applicationName());
    ConnectionSettings s;
    s.portName = store.value(KEY_PORT_NAME).toString();
    s.baudRate = store.value(KEY_BAUD_RATE).toString();
    s.dataBits = store.value(KEY_DATA_BITS).toString();
    s.stopBits = store.value(KEY_STOP_BITS).toString();
    s.parity = store.value(KEY_PARITY).toString();
    s.interval = store.value(KEY_INTERVAL).toInt();
    s.batteryAddress = store.value(KEY_ADDRESS).toInt();
    return s;
}

} // namespace

namespace settingsstore {

int pollSeconds(const ConnectionSettings& settings) {
    return settings.interval > 0 ? settings.interval : DEFAULT_POLL_SECONDS;
}

int batteryAddress(const ConnectionSettings& settings) {
    const int address = settings.batteryAddress;
    const bool onTheBus = address >= protocol::MIN_ADDRESS && address <= protocol::MAX_ADDRESS;
    return onTheBus ? address : protocol::DEFAULT_ADDRESS;
}

QString outOfRangeNote() {
    const QStringList replaced = ConnectionSettings::outOfRange();
    if (replaced.isEmpty())
        return QString();
    return QStringLiteral("stored settings out of range, defaults used: ") +
           replaced.join(QLatin1String(", "));
}

} // namespace settingsstore

ConnectionSettings ConnectionSettings::load() {
    ConnectionSettings s = loadStored();
    replaceOutOfRange(s);
    return s;
}

QStringList ConnectionSettings::outOfRange() {
    ConnectionSettings s = loadStored();
    return replaceOutOfRange(s);
}

void ConnectionSettings::save() const {
    QSettings store(settingsstore::organisation(), settingsstore::applicationName());
    store.setValue(KEY_BAUD_RATE, baudRate);
    store.setValue(KEY_PORT_NAME, portName);
    store.setValue(KEY_DATA_BITS, dataBits);
    store.setValue(KEY_STOP_BITS, stopBits);
    store.setValue(KEY_PARITY, parity);
    store.setValue(KEY_INTERVAL, interval);
    store.setValue(KEY_ADDRESS, batteryAddress);
}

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
    return name.startsWith(QLatin1String("tty")) && name.size() > 3 && !name.contains(QLatin1Char('/'));
}
