/*
 * Turns the bridge's INI file into a BridgeConfig, or into one line that says what is wrong with
 * it. The text is read up to a size limit and split into sections, and a section's name decides
 * whether it fills the broker's settings, the poll settings or a new serial line. What a section
 * leaves out comes from the member defaults of the configuration types or from the stored
 * connection settings. The first mistake found throws a Problem through the readers to load, so a
 * caller gets a complete configuration or none.
 */
#include "bridge/bridge_config.h"

#include "bridge/authority_file.h"
#include "bridge/bounded_file.h"
#include "bridge/ini_text.h"
#include "session/port_choice.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringList>

namespace {

const char BROKER[] = "broker";
const char POLL[] = "poll";
// Each list must name what its reader asks for: requireOnly refuses a key that is missing here
// before the reader gets to it.
const QStringList BROKER_KEYS = {"host",    "port",         "client_id",        "user",     "password_file",
                                 "ca_file", "topic_prefix", "discovery_prefix", "discovery"};
const QStringList POLL_KEYS = {"interval", "read_only"};
const QStringList PORT_KEYS = {"path", "baud", "data_bits", "parity", "stop_bits", "addresses"};
constexpr int MIN_BAUD = 1200;
constexpr int MAX_BAUD = 4000000;
constexpr int MAX_TCP_PORT = 65535;
// A bridge may read its boards every second; the window's stored interval keeps its own minimum.
constexpr int MIN_POLL_SECONDS = 1;
constexpr qint64 MAX_CONFIGURATION_BYTES = 1024 * 1024;
constexpr qint64 MAX_PASSWORD_BYTES = 4096;
// An authority's file holds a few certificates, a system's whole bundle a few hundred kilobytes.
constexpr qint64 MAX_AUTHORITY_BYTES = 1024 * 1024;

// What is wrong, thrown from anywhere in the reading of one file and caught once.
struct Problem {
    QString line;
};

// The keys of one section of the file, and the line that says what is wrong with one of them.
class Section {
public:
    Section(const initext::Section& keys, const QString& file) : keys(keys), file(file) {}

    const QString& sectionName() const { return keys.name; }

    // Never returns, which lets a function that yields a value end in this call. The four parts go
    // in with a single arg call, so a %1 within the key or the message is left as it is.
    [[noreturn]] void fail(const QString& key, const QString& what) const {
        throw Problem{QStringLiteral("%1: [%2] %3: %4").arg(file, keys.name, key, what)};
    }

    void requireOnly(const QStringList& known) const {
        for (const initext::Entry& entry : keys.entries) {
            if (!known.contains(entry.key))
                fail(entry.key, QStringLiteral("unknown key"));
        }
    }

    // A key with an empty value counts as present, so callers that ask here first end in an error
    // for it instead of taking the fallback.
    bool has(const char* key) const { return keys.find(QLatin1String(key)); }

    // The fallback stands in for a missing key only.
    QString text(const char* key, const QString& fallback = QString()) const {
        const initext::Entry* entry = keys.find(QLatin1String(key));
        return entry ? entry->value : fallback;
    }

    QString nonEmpty(const char* key, const QString& fallback) const {
        const QString value = text(key, fallback);
        if (value.isEmpty())
            fail(key, QStringLiteral("must not be empty"));
        return value;
    }

    bool boolean(const char* key, bool fallback) const {
        if (!has(key))
            return fallback;
        // Case counts: True or 1 is refused.
        const QString value = text(key);
        if (value == QLatin1String("true") || value == QLatin1String("false"))
            return value == QLatin1String("true");
        fail(key, QStringLiteral("%1 is not true or false").arg(value));
    }

    // Both limits are allowed values: with 1 to 65535, 0 and 65536 are refused. They apply to what
    // the file says; the fallback is returned as given.
    int integer(const char* key, int lowest, int highest, int fallback) const {
        if (!has(key))
            return fallback;
        bool ok = false;
        const int value = text(key).toInt(&ok);
        if (!ok || value < lowest || value > highest)
            fail(key, QStringLiteral("%1 is not %2 to %3").arg(text(key)).arg(lowest).arg(highest));
        return value;
    }

    // The bytes of the regular file the key names, of at most maxBytes; nothing when the key is
    // empty.
    std::optional<QByteArray> smallFile(const char* key, qint64 maxBytes) const {
        const QString path = text(key);
        if (path.isEmpty())
            return std::nullopt;
        QString error;
        std::optional<QByteArray> content = boundedfile::read(path, maxBytes, &error);
        // The test is on the optional, not on the bytes, so a file that was read but is empty
        // passes.
        if (!content)
            fail(key, QStringLiteral("cannot read %1: %2").arg(path, error));
        return content;
    }

private:
    // Both members are references, so the parsed section and the file's name must outlive this
    // object.
    const initext::Section& keys;
    const QString& file;
};

// A topic prefix is one or more whole topic levels without wildcards.
QString topicPrefix(const Section& section, const char* key, const QString& fallback) {
    const QString prefix = section.nonEmpty(key, fallback);
    // home/battery passes, while home/, /home and home/# are refused. The discovery topics put a
    // slash after the prefix, so one at its end would add an empty level, and MQTT allows no
    // wildcard in a topic that is published to.
    if (prefix.contains(QLatin1Char('+')) || prefix.contains(QLatin1Char('#')) ||
        prefix.startsWith(QLatin1Char('/')) || prefix.endsWith(QLatin1Char('/')))
        section.fail(QLatin1String(key), QStringLiteral("%1 is no topic prefix (no + or #, no / at "
                                                        "either end)")
                                             .arg(prefix));
    return prefix;
}

// The password file's text without the line end an editor leaves after it.
QString password(const Section& section) {
    QByteArray text = section.smallFile("password_file", MAX_PASSWORD_BYTES).value_or(QByteArray());
    // A text ending in CR LF needs two passes. All line ends at the end go, so a password cannot
    // itself end in one, but spaces stay part of it.
    while (text.endsWith('\n') || text.endsWith('\r'))
        text.chop(1);
    return QString::fromUtf8(text);
}

// The authority's file, checked as the TLS library will read it when the client connects: a file
// it cannot use would fail every connection.
QString authorityFile(const Section& section) {
    const std::optional<QByteArray> pem = section.smallFile("ca_file", MAX_AUTHORITY_BYTES);
    if (pem && !authorityfile::holdsCertificates(*pem))
        section.fail(QStringLiteral("ca_file"),
                     QStringLiteral("%1 holds no certificate in PEM form: name the PEM file of the authority "
                                    "that signed the broker's certificate")
                         .arg(section.text("ca_file")));
    // Only the path is handed on; the bytes read above serve the check alone. Without a ca_file
    // the check is skipped and the path stays empty.
    return section.text("ca_file");
}

DiscoveryMode discoveryMode(const Section& section) {
    // A missing key means device, while an empty one is refused like any other unknown word.
    const QString value = section.text("discovery", QStringLiteral("device"));
    if (value == QLatin1String("device"))
        return DiscoveryMode::Device;
    if (value == QLatin1String("entity"))
        return DiscoveryMode::Entity;
    section.fail(QStringLiteral("discovery"), QStringLiteral("%1 is not device or entity").arg(value));
}

BrokerConfig readBroker(const Section& section) {
    section.requireOnly(BROKER_KEYS);
    BrokerConfig broker;
    broker.host = section.nonEmpty("host", broker.host);
    broker.port = section.integer("port", 1, MAX_TCP_PORT, broker.port);
    broker.clientId = section.nonEmpty("client_id", broker.clientId);
    broker.user = section.text("user");
    broker.password = password(section);
    broker.caFile = authorityFile(section);
    broker.topicPrefix = topicPrefix(section, "topic_prefix", broker.topicPrefix);
    broker.discoveryPrefix = topicPrefix(section, "discovery_prefix", broker.discoveryPrefix);
    broker.discovery = discoveryMode(section);
    return broker;
}

void readPoll(const Section& section, BridgeConfig& config) {
    section.requireOnly(POLL_KEYS);
    config.pollSeconds =
        section.integer("interval", MIN_POLL_SECONDS, settingsstore::MAX_POLL_SECONDS, config.pollSeconds);
    config.readOnly = section.boolean("read_only", config.readOnly);
}

// Hexadecimal with 0x, else decimal.
uint8_t busAddress(const Section& section, const QString& item) {
    bool ok = false;
    // The prefix is cut off and the rest read in base 16, so 0x16 gives 22 while a bare 16 stays
    // sixteen. A leading zero does not mean octal: 022 is 22.
    const bool hex = item.startsWith(QLatin1String("0x"), Qt::CaseInsensitive);
    const uint value = hex ? item.mid(2).toUInt(&ok, 16) : item.toUInt(&ok, 10);
    if (!ok || value < protocol::MIN_ADDRESS || value > protocol::MAX_ADDRESS)
        section.fail(QStringLiteral("addresses"),
                     QStringLiteral("%1 is not a bus address (0x16 to 0x1E)").arg(item));
    return static_cast<uint8_t>(value);
}

QList<uint8_t> readAddresses(const Section& section, uint8_t fallback) {
    if (!section.has("addresses"))
        return {fallback};
    QList<uint8_t> addresses;
    // An empty value or a comma at the end gives an empty item, which busAddress refuses, so the
    // list returned holds at least one address.
    for (const QString& item : section.text("addresses").split(QLatin1Char(','))) {
        const uint8_t address = busAddress(section, item.trimmed());
        // Compared as numbers: 0x16 and 22 are the same address, and the second one is refused.
        if (addresses.contains(address))
            section.fail(QStringLiteral("addresses"),
                         QStringLiteral("%1 is listed twice").arg(item.trimmed()));
        addresses.append(address);
    }
    return addresses;
}

QSerialPort::Parity readParity(const Section& section, QSerialPort::Parity fallback) {
    static const QList<QPair<QString, QSerialPort::Parity>> names = {
        {"none", QSerialPort::NoParity},   {"even", QSerialPort::EvenParity},
        {"odd", QSerialPort::OddParity},   {"space", QSerialPort::SpaceParity},
        {"mark", QSerialPort::MarkParity},
    };
    if (!section.has("parity"))
        return fallback;
    // Lower case for the comparison only: Even is accepted, and the message below quotes the value
    // as written.
    const QString value = section.text("parity").toLower();
    for (const auto& name : names) {
        if (name.first == value)
            return name.second;
    }
    section.fail(QStringLiteral("parity"),
                 QStringLiteral("%1 is not none, even, odd, space or mark").arg(section.text("parity")));
}

SerialParameters readSerial(const Section& section, const SerialParameters& fallback) {
    SerialParameters serial;
    serial.baudRate = section.integer("baud", MIN_BAUD, MAX_BAUD, fallback.baudRate);
    // The limits are the enum's own values, 5 to 8 without a gap, so each number let through is a
    // valid enumerator for the cast.
    serial.dataBits = static_cast<QSerialPort::DataBits>(
        section.integer("data_bits", QSerialPort::Data5, QSerialPort::Data8, fallback.dataBits));
    serial.parity = readParity(section, fallback.parity);
    // In Qt TwoStop is 2 and OneAndHalfStop is 3, so the file can ask for one or two stop bits but
    // not for one and a half.
    serial.stopBits = static_cast<QSerialPort::StopBits>(
        section.integer("stop_bits", QSerialPort::OneStop, QSerialPort::TwoStop, fallback.stopBits));
    return serial;
}

PortConfig readPort(const Section& section, const ConnectionSettings& stored) {
    static const QRegularExpression topicSafe(QStringLiteral("^[A-Za-z0-9_-]+$"));
    if (!topicSafe.match(section.sectionName()).hasMatch())
        section.fail(QStringLiteral("section name"), QStringLiteral("letters, digits, - and _ only"));
    // A misspelt [brokr] is taken for a serial line and passes the name test; its host key then
    // fails here as unknown.
    section.requireOnly(PORT_KEYS);
    PortConfig port;
    port.section = section.sectionName();
    if (!section.has("path"))
        section.fail(QStringLiteral("path"), QStringLiteral("missing; every serial line needs one"));
    port.path = section.nonEmpty("path", QString());
    port.serial = readSerial(section, SerialParameters::fromSettings(stored));
    port.addresses = readAddresses(section, static_cast<uint8_t>(settingsstore::batteryAddress(stored)));
    return port;
}

// The device a line's path stands for: links followed when it is there now, else the path made
// plain (no doubled slash, no dot).
QString deviceOf(const QString& path) {
    const QString device = QDir::cleanPath(portaccess::devicePath(path));
    // The result is empty for a path that does not exist, such as an adapter that is not plugged
    // in, and the tidied path then stands for the device. A link under /dev/serial/by-id that
    // points to ttyUSB0 becomes /dev/ttyUSB0 and so equals that path given directly.
    const QString canonical = QFileInfo(device).canonicalFilePath();
    return canonical.isEmpty() ? device : canonical;
}

void requireDistinctDevice(const QList<PortConfig>& ports, const Section& section, const QString& path) {
    const QString device = deviceOf(path);
    for (const PortConfig& other : ports) {
        // Equal spelling comes first, as its message needs no device; the second test finds two
        // spellings of one device.
        if (other.path == path)
            section.fail(QStringLiteral("path"),
                         QStringLiteral("%1 is the line of [%2] already").arg(path, other.section));
        if (deviceOf(other.path) == device)
            section.fail(QStringLiteral("path"), QStringLiteral("%1 is the line of [%2] already: both are %3")
                                                     .arg(path, other.section, device));
    }
}

void readSection(const initext::Section& keys, const QString& file, const ConnectionSettings& stored,
                 BridgeConfig& config) {
    const Section section(keys, file);
    if (keys.name == QLatin1String(BROKER)) {
        config.broker = readBroker(section);
    } else if (keys.name == QLatin1String(POLL)) {
        readPoll(section, config);
    } else {
        const PortConfig port = readPort(section, stored);
        // Checked before the line is appended, else it would clash with itself.
        requireDistinctDevice(config.ports, section, port.path);
        config.ports.append(port);
    }
}

BridgeConfig read(const QString& file, const ConnectionSettings& stored) {
    QString error;
    const std::optional<QByteArray> text = boundedfile::read(file, MAX_CONFIGURATION_BYTES, &error);
    if (!text)
        throw Problem{QStringLiteral("%1: cannot read: %2").arg(file, error)};
    const std::optional<QList<initext::Section>> sections = initext::parse(*text, &error);
    if (!sections)
        throw Problem{QStringLiteral("%1: %2").arg(file, error)};
    BridgeConfig config;
    // Set before the sections are read, so that the stored interval holds both without a [poll]
    // section and with one that names no interval.
    config.pollSeconds = settingsstore::pollSeconds(stored);
    for (const initext::Section& section : *sections)
        readSection(section, file, stored, config);
    if (config.ports.isEmpty())
        throw Problem{QStringLiteral("%1: no serial line: add a section with a path").arg(file)};
    return config;
}

} // namespace

std::optional<BridgeConfig> BridgeConfig::load(const QString& path, const ConnectionSettings& stored,
                                               QString* error) {
    // error must point to a string, as it is written without a test; on success it is left as it
    // was. Only a Problem is caught, other exceptions pass on.
    try {
        return read(path, stored);
    } catch (const Problem& problem) {
        *error = problem.line;
        return std::nullopt;
    }
}
