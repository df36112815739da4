/*
 * Gives configuration texts to BridgeConfig::load and compares the outcome as text: an accepted
 * file by the one-line summary() of its values, a refused one by the exact error message. The data
 * functions hold the texts and expectations, and write() turns each text into a numbered file in a
 * folder shared by the whole class. Rows that name a password, a certificate or a link rely on
 * initTestCase() having created them there. Values a file leaves out are expected from
 * storedSettings() or from built-in defaults.
 */
#include "bridge/bridge_config.h"
#include "support/test_authority.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The stored connection settings the file's absent values fall back to: none of them a default.
ConnectionSettings storedSettings() {
    // In a summary these values appear as "9600 7E2 1a" and "poll=7", which makes it visible that
    // a value was taken from here.
    ConnectionSettings stored;
    stored.baudRate = "9600";
    stored.dataBits = "7";
    stored.parity = "Even";
    stored.stopBits = "2";
    stored.batteryAddress = 0x1A;
    stored.interval = 7;
    return stored;
}

// Gives the letter for the usual short form, such as the E in 7E2. No parity has no case of its
// own and falls to the default, N.
const char* parityName(QSerialPort::Parity parity) {
    switch (parity) {
    case QSerialPort::EvenParity:
        return "E";
    case QSerialPort::OddParity:
        return "O";
    case QSerialPort::SpaceParity:
        return "S";
    case QSerialPort::MarkParity:
        return "M";
    default:
        return "N";
    }
}

// Everything the configuration holds, on one line.
QString summary(const BridgeConfig& config) {
    const BrokerConfig& b = config.broker;
    // The read-only switch and the kind of discovery are not part of this line; tests of their own
    // check them. The certificate appears by file name only, because its folder is different in
    // every run.
    QStringList parts{QStringLiteral("%1:%2 id=%3 user=%4 password=%5 ca=%6 topics=%7 discovery=%8 poll=%9")
                          .arg(b.host)
                          .arg(b.port)
                          .arg(b.clientId, b.user, b.password, QFileInfo(b.caFile).fileName(), b.topicPrefix,
                               b.discoveryPrefix)
                          .arg(config.pollSeconds)};
    for (const PortConfig& port : config.ports) {
        QStringList addresses;
        // Hexadecimal without a prefix, so 0x1E and 22 in a file appear as 1e and 16 whichever way
        // they were written.
        for (uint8_t address : port.addresses)
            addresses << QString::number(address, 16);
        // Data bits, parity and stop bits are joined without spaces: 7, E and 2 become 7E2.
        parts << QStringLiteral("[%1] %2 %3 %4%5%6 %7")
                     .arg(port.section, port.path)
                     .arg(port.serial.baudRate)
                     .arg(port.serial.dataBits)
                     .arg(QLatin1String(parityName(port.serial.parity)))
                     .arg(port.serial.stopBits)
                     .arg(addresses.join(','));
    }
    return parts.join(QLatin1String(" | "));
}

} // namespace

class TestBridgeConfig : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void readsTheFile_data();
    void readsTheFile();
    void refusesTheFile_data();
    void readsOnlyUnlessToldOtherwise_data();
    void readsOnlyUnlessToldOtherwise();
    void announcesOneConfigPerBoardUnlessToldOtherwise_data();
    void announcesOneConfigPerBoardUnlessToldOtherwise();
    void refusesTheFile();
    void refusesAFileThatCannotBeRead();
    void refusesTextThatIsNotUtf8();

private:
    // Writes the text, with DIR standing for the test's folder, as a file of its own there.
    QString write(QString text);

    // One folder for all tests of the class, removed with the object at the end.
    QTemporaryDir dir;
    // Number of the last file written, which gives every text a name of its own.
    int written = 0;
};

// The files a configuration names: a password, an authority's certificate and one cut short,
// files at and beyond the size a password may have, a link to a device.
void TestBridgeConfig::initTestCase() {
    // The name given here decides the certificate's file name: a row of readsTheFile_data()
    // expects it as test-ca.crt in this folder.
    TestAuthority authority(dir.path(), "test");
    QVERIFY2(authority.make(), qPrintable(authority.error()));
    QFile certificate(authority.certificate());
    QVERIFY(certificate.open(QIODevice::ReadOnly));
    const QByteArray pem = certificate.readAll();
    // The first password ends in CR LF, and the expected value has neither. The next two files are
    // 4095 + 1 = 4096 and 4096 + 1 = 4097 bytes long, on both sides of the limit, so the line end
    // counts towards it. Half a PEM text lacks its end marker and holds no usable certificate.
    const QList<QPair<QString, QByteArray>> files = {
        {"password", "s3cret with spaces\r\n"},
        {"cut-short.crt", pem.left(pem.size() / 2)},
        {"password-4096", QByteArray(4095, 'p') + '\n'},
        {"password-4097", QByteArray(4096, 'p') + '\n'},
    };
    for (const auto& file : files) {
        // This local file hides the counter of the same name. It is closed at the end of each
        // pass, which brings its content to disk before a test reads it.
        QFile written(dir.filePath(file.first));
        QVERIFY(written.open(QIODevice::WriteOnly));
        QCOMPARE(written.write(file.second), file.second.size());
    }
    // A second name for /dev/null, for the row where two lines lead to one device.
    QVERIFY(QFile::link("/dev/null", dir.filePath("serial-link")));
}

// Takes the text by value because the replacement of DIR changes it. The counter is raised first,
// so the first file is bridge-1.ini. The data is complete on disk when the file object goes at the
// return, before the caller loads the path.
QString TestBridgeConfig::write(QString text) {
    const QString path = dir.filePath(QStringLiteral("bridge-%1.ini").arg(++written));
    QFile file(path);
    file.open(QIODevice::WriteOnly | QIODevice::Truncate);
    file.write(text.replace("DIR", dir.path()).toUtf8());
    return path;
}

// The expected text is the summary() of the configuration. The serial paths are only names here: a
// port does not have to exist for its line to be accepted.
void TestBridgeConfig::readsTheFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Empty values for user, password file and certificate mean none and are no error. The section
    // gives only the baud rate, so 7E2 comes from the stored settings.
    QTest::newRow("the documented example")
        << "[broker]\nhost=127.0.0.1\nport=1883\nclient_id=kelvane-bridge\nuser=\npassword_file=\nca_file=\n"
           "topic_prefix=kelvane\ndiscovery_prefix=homeassistant\ndiscovery=device\n\n[poll]\ninterval=5\n"
           "read_only=true\n\n"
           "[bus1]\npath=/dev/ttyUSB0\nbaud=115200\naddresses=0x16,0x17,0x18\n"
        << "127.0.0.1:1883 id=kelvane-bridge user= password= ca= topics=kelvane discovery=homeassistant "
           "poll=5 | "
           "[bus1] /dev/ttyUSB0 115200 7E2 16,17,18";
    // Shows the two sources side by side: host, port, client id and prefixes are built-in
    // defaults, while the interval, the serial format and the address 1a are the stored ones.
    QTest::newRow("only a line: the rest from the defaults and the stored settings")
        << "[bus1]\npath=/dev/ttyUSB0\n"
        << "127.0.0.1:1883 id=kelvane-bridge user= password= ca= topics=kelvane discovery=homeassistant "
           "poll=7 | "
           "[bus1] /dev/ttyUSB0 9600 7E2 1a";
    // Addresses may be hexadecimal with either case of the prefix or decimal, with spaces around
    // them, and keep their order: 0x1E, 22, 0X17 become 1e,16,17. Parity is accepted in any case
    // of letters, as Mark and none show. Address 1e occurs on both lines, which is allowed because
    // each is a bus of its own.
    QTest::newRow("every key at an edge of its range, two lines")
        << "[broker]\nhost=broker.example\nport=65535\nclient_id=cabinet-3\nuser=bridge\n"
           "password_file=DIR/password\nca_file=DIR/test-ca.crt\ntopic_prefix=site/"
           "cabinet\ndiscovery_prefix=ha\n"
           "[poll]\ninterval=99999\n"
           "[bus_1]\npath=/dev/serial/by-id/usb-rs485\nbaud=1200\ndata_bits=5\nparity=Mark\nstop_bits=1\n"
           "addresses=0x1E, 22 ,0X17\n"
           "[bus-2]\npath=/dev/ttyUSB1\nbaud=4000000\ndata_bits=8\nparity=none\nstop_bits=2\naddresses=30\n"
        << "broker.example:65535 id=cabinet-3 user=bridge password=s3cret with spaces ca=test-ca.crt "
           "topics=site/cabinet "
           "discovery=ha poll=99999 | [bus_1] /dev/serial/by-id/usb-rs485 1200 5M1 1e,16,17 | "
           "[bus-2] /dev/ttyUSB1 4000000 8N2 1e";
    // The bus addresses run from 0x16 to 0x1E, and a line may list all of them.
    QTest::newRow("lowest port and interval, all nine addresses")
        << "[broker]\nport=1\n[poll]\ninterval=1\n[b]\npath=/dev/ttyS0\n"
           "addresses=0x16,0x17,0x18,0x19,0x1a,0x1b,0x1c,0x1d,0x1e\n"
        << "127.0.0.1:1 id=kelvane-bridge user= password= ca= topics=kelvane discovery=homeassistant poll=1 "
           "| "
           "[b] /dev/ttyS0 9600 7E2 16,17,18,19,1a,1b,1c,1d,1e";
    // The mark at the start must not become part of the first line, and the spaces and the CR
    // after the path must not become part of the path.
    QTest::newRow("a path in UTF-8, comments, a byte order mark and CR LF")
        << "\uFEFF; the bus of the cabinet\r\n[bus1]\r\n# its adapter\r\npath = /dev/tty-ü \r\n"
        << "127.0.0.1:1883 id=kelvane-bridge user= password= ca= topics=kelvane discovery=homeassistant "
           "poll=7 | [bus1] /dev/tty-ü 9600 7E2 1a";
    // The limit applies to the file including its line end, so 4095 characters of password are
    // left.
    QTest::newRow("a password of 4 KiB with its line end")
        << "[broker]\npassword_file=DIR/password-4096\n[bus1]\npath=/dev/ttyUSB0\n"
        << "127.0.0.1:1883 id=kelvane-bridge user= password=" + QString(4095, 'p') +
               " ca= topics=kelvane discovery=homeassistant poll=7 | [bus1] /dev/ttyUSB0 9600 7E2 1a";
    // The text around the filling is 27 bytes long: 7 for the section line, 18 for the path line,
    // 1 for the semicolon and 1 for the last line end. The file is therefore exactly 1048576
    // bytes.
    QTest::newRow("a file of 1 MiB") << "[bus1]\npath=/dev/ttyUSB0\n;" + QString(1048576 - 27, 'x') + "\n"
                                     << "127.0.0.1:1883 id=kelvane-bridge user= password= ca= topics=kelvane "
                                        "discovery=homeassistant poll=7 | [bus1] /dev/ttyUSB0 9600 7E2 1a";
}

void TestBridgeConfig::readsTheFile() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QString error;
    // The result is empty on failure, and the error then holds the reason, which the next check
    // prints.
    const std::optional<BridgeConfig> config = BridgeConfig::load(write(text), storedSettings(), &error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(summary(*config), expected);
}

// Writing has to be allowed expressly: without the key, read-only holds.
void TestBridgeConfig::readsOnlyUnlessToldOtherwise_data() {
    QTest::addColumn<QString>("poll");
    QTest::addColumn<bool>("readOnly");
    QTest::newRow("not said") << "" << true;
    QTest::newRow("said so") << "[poll]\nread_only=true\n" << true;
    QTest::newRow("writes allowed") << "[poll]\nread_only=false\n" << false;
}

void TestBridgeConfig::readsOnlyUnlessToldOtherwise() {
    QFETCH(QString, poll);
    QFETCH(bool, readOnly);
    QString error;
    const std::optional<BridgeConfig> config =
        BridgeConfig::load(write(poll + "[bus1]\npath=/dev/ttyUSB0\n"), storedSettings(), &error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(config->readOnly, readOnly);
}

// The mode is carried as an int, which Qt Test can store and print without a registration of the
// enumeration.
void TestBridgeConfig::announcesOneConfigPerBoardUnlessToldOtherwise_data() {
    QTest::addColumn<QString>("broker");
    QTest::addColumn<int>("mode");
    QTest::newRow("not said") << "" << int(DiscoveryMode::Device);
    QTest::newRow("said so") << "[broker]\ndiscovery=device\n" << int(DiscoveryMode::Device);
    QTest::newRow("a config per entity") << "[broker]\ndiscovery=entity\n" << int(DiscoveryMode::Entity);
}

void TestBridgeConfig::announcesOneConfigPerBoardUnlessToldOtherwise() {
    QFETCH(QString, broker);
    QFETCH(int, mode);
    QString error;
    const std::optional<BridgeConfig> config =
        BridgeConfig::load(write(broker + "[bus1]\npath=/dev/ttyUSB0\n"), storedSettings(), &error);
    QVERIFY2(config, qPrintable(error));
    QCOMPARE(int(config->broker.discovery), mode);
}

void TestBridgeConfig::refusesTheFile_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // FILE stands for the file's path
    // A complete minimal line, so that each row built on it has only the mistake it is about. A
    // key appended to it belongs to [bus1]; text for other sections is put in front of it.
    const QString line = "[bus1]\npath=/dev/ttyUSB0\n";
    QTest::newRow("unknown key") << "[broker]\nhots=x\n" + line << "FILE: [broker] hots: unknown key";
    QTest::newRow("unknown key of a line") << line + "speed=9600\n"
                                           << "FILE: [bus1] speed: unknown key";
    QTest::newRow("unknown key of the poll")
        << "[poll]\nperiod=5\n" + line << "FILE: [poll] period: unknown key";
    QTest::newRow("key outside any section") << "host=x\n" + line << "FILE: host: key outside any section";
    QTest::newRow("missing path") << "[bus1]\nbaud=9600\n"
                                  << "FILE: [bus1] path: missing; every serial line needs one";
    QTest::newRow("empty path") << "[bus1]\npath=\n"
                                << "FILE: [bus1] path: must not be empty";
    QTest::newRow("no line at all") << "[broker]\nhost=x\n"
                                    << "FILE: no serial line: add a section with a path";
    // 0x1F is 31, one above the highest address 0x1E.
    QTest::newRow("address above the bus")
        << line + "addresses=0x16,0x1F\n"
        << "FILE: [bus1] addresses: 0x1F is not a bus address (0x16 to 0x1E)";
    // 21 is 0x15, one below the lowest address. The message repeats the number as the file has it.
    QTest::newRow("address below the bus")
        << line + "addresses=21\n"
        << "FILE: [bus1] addresses: 21 is not a bus address (0x16 to 0x1E)";
    // The empty entry between the two commas is reported as it stands, which is why two spaces
    // follow the colon.
    QTest::newRow("address no number") << line + "addresses=0x16,,0x17\n"
                                       << "FILE: [bus1] addresses:  is not a bus address (0x16 to 0x1E)";
    // 22 is 0x16 written in decimal: values are compared, not spellings.
    QTest::newRow("address twice") << line + "addresses=0x16,22\n"
                                   << "FILE: [bus1] addresses: 22 is listed twice";
    QTest::newRow("port 0") << "[broker]\nport=0\n" + line << "FILE: [broker] port: 0 is not 1 to 65535";
    QTest::newRow("port 65536") << "[broker]\nport=65536\n" + line
                                << "FILE: [broker] port: 65536 is not 1 to 65535";
    QTest::newRow("baud no number") << line + "baud=fast\n"
                                    << "FILE: [bus1] baud: fast is not 1200 to 4000000";
    QTest::newRow("data bits 9") << line + "data_bits=9\n"
                                 << "FILE: [bus1] data_bits: 9 is not 5 to 8";
    QTest::newRow("stop bits 3") << line + "stop_bits=3\n"
                                 << "FILE: [bus1] stop_bits: 3 is not 1 to 2";
    QTest::newRow("parity") << line + "parity=sometimes\n"
                            << "FILE: [bus1] parity: sometimes is not none, even, odd, space or mark";
    QTest::newRow("interval 0") << "[poll]\ninterval=0\n" + line
                                << "FILE: [poll] interval: 0 is not 1 to 99999";
    // The case of the letters counts here, unlike for the parity.
    QTest::newRow("discovery neither device nor entity")
        << "[broker]\ndiscovery=Device\n" + line
        << "FILE: [broker] discovery: Device is not device or entity";
    QTest::newRow("read-only neither true nor false")
        << "[poll]\nread_only=yes\n" + line << "FILE: [poll] read_only: yes is not true or false";
    QTest::newRow("empty host") << "[broker]\nhost=\n" + line << "FILE: [broker] host: must not be empty";
    QTest::newRow("wildcard in the prefix")
        << "[broker]\ntopic_prefix=site/#\n" + line
        << "FILE: [broker] topic_prefix: site/# is no topic prefix (no + or #, no / at either end)";
    QTest::newRow("discovery prefix ending in /") << "[broker]\ndiscovery_prefix=homeassistant/\n" + line
                                                  << "FILE: [broker] discovery_prefix: homeassistant/ is no "
                                                     "topic prefix (no + or #, no / at either end)";
    QTest::newRow("password file missing")
        << "[broker]\npassword_file=DIR/absent\n" + line
        << "FILE: [broker] password_file: cannot read DIR/absent: No such file or directory";
    QTest::newRow("section name unfit for a topic")
        << "[bus.1]\npath=/dev/ttyUSB0\n"
        << "FILE: [bus.1] section name: letters, digits, - and _ only";
    // Both paths are spelled alike, so the message does not add which device they share, as it
    // does in the rows with different spellings.
    QTest::newRow("one port for two lines")
        << line + "[bus2]\npath=/dev/ttyUSB0\n"
        << "FILE: [bus2] path: /dev/ttyUSB0 is the line of [bus1] already";
    QTest::newRow("malformed") << "[broker\nhost=x\n" + line
                               << "FILE: line 1: [broker is neither a [section] nor a key=value line";
    // Lines are counted over the whole file: [bus1] stands on 1, its path on 2, [broker] on 3, the
    // port on 4 and the second [bus1] on 5. A repeated section is refused, not merged.
    QTest::newRow("a section twice") << line + "[broker]\nport=1\n[bus1]\npath=/dev/ttyUSB1\n"
                                     << "FILE: [bus1]: section given twice (lines 1 and 5)";
    QTest::newRow("a key twice") << line + "baud=9600\npath=/dev/ttyUSB1\n"
                                 << "FILE: [bus1] path: given twice (lines 2 and 4)";
    // An empty value counts as given, so the second one does not simply fill it in.
    QTest::newRow("a key twice, once empty")
        << "[broker]\nuser=\nuser=bridge\n" + line << "FILE: [broker] user: given twice (lines 2 and 3)";
    QTest::newRow("one device, a doubled slash")
        << "[bus1]\npath=/dev/null\n[bus2]\npath=/dev//null\n"
        << "FILE: [bus2] path: /dev//null is the line of [bus1] already: both are /dev/null";
    // The link is followed to its target, so two different names are recognized as one device.
    QTest::newRow("one device, a link to it")
        << "[bus1]\npath=/dev/null\n[bus2]\npath=DIR/serial-link\n"
        << "FILE: [bus2] path: DIR/serial-link is the line of [bus1] already: both are /dev/null";
    // With no such device there is nothing to look up in the file system, so the spelling itself
    // has to be brought to one form.
    QTest::newRow("one device that is not there now, a dot")
        << "[bus1]\npath=/dev/ttyUSB7\n[bus2]\npath=/dev/./ttyUSB7\n"
        << "FILE: [bus2] path: /dev/./ttyUSB7 is the line of [bus1] already: both are /dev/ttyUSB7";
    // A name without a folder is understood as one in /dev.
    QTest::newRow("one device, by its name and its path")
        << "[bus1]\npath=ttyUSB7\n[bus2]\npath=/dev/ttyUSB7\n"
        << "FILE: [bus2] path: /dev/ttyUSB7 is the line of [bus1] already: both are /dev/ttyUSB7";
    QTest::newRow("password file longer than 4 KiB")
        << "[broker]\npassword_file=DIR/password-4097\n" + line
        << "FILE: [broker] password_file: cannot read DIR/password-4097: more than 4096 bytes";
    // /dev/null could be opened and would give an empty password; it is refused for its kind, not
    // for its content.
    QTest::newRow("password file a device") << "[broker]\npassword_file=/dev/null\n" + line
                                            << "FILE: [broker] password_file: cannot read /dev/null: not a "
                                               "regular file";
    // The 25 bytes of the line, the semicolon and the last line end come on top of the filling, so
    // the file is 27 bytes over the limit.
    QTest::newRow("file longer than 1 MiB") << line + ";" + QString(1048576, 'x') + "\n"
                                            << "FILE: cannot read: more than 1048576 bytes";
    // The file exists and can be read, so the refusal must come from its content.
    QTest::newRow("authority no certificate")
        << "[broker]\nca_file=DIR/password\n" + line
        << "FILE: [broker] ca_file: DIR/password holds no certificate in PEM form: name the PEM file of the "
           "authority that signed the broker's certificate";
    QTest::newRow("authority cut short")
        << "[broker]\nca_file=DIR/cut-short.crt\n" + line
        << "FILE: [broker] ca_file: DIR/cut-short.crt holds no certificate in PEM form: name the PEM file of "
           "the authority that signed the broker's certificate";
}

// Each row must be refused with exactly the expected text. The path is kept in a variable because
// the message contains it and its number is known only after write().
void TestBridgeConfig::refusesTheFile() {
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const QString path = write(text);
    QString error;
    QVERIFY(!BridgeConfig::load(path, storedSettings(), &error));
    QCOMPARE(error, expected.replace("FILE", path).replace("DIR", dir.path()));
}

// Nothing has written this file, so the message ends with the system's own reason.
void TestBridgeConfig::refusesAFileThatCannotBeRead() {
    const QString path = dir.filePath("absent.ini");
    QString error;
    QVERIFY(!BridgeConfig::load(path, storedSettings(), &error));
    QCOMPARE(error, path + ": cannot read: No such file or directory");
}

// A file in another encoding would give paths and names the system does not have.
void TestBridgeConfig::refusesTextThatIsNotUtf8() {
    const QString path = dir.filePath("latin1.ini");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("[bus1]\n; Ger\xE4t\npath=/dev/tty-\xFC\n");
    // Closing brings the buffered text to disk before load() opens the file by its path.
    file.close();
    QString error;
    QVERIFY(!BridgeConfig::load(path, storedSettings(), &error));
    QCOMPARE(error, path + ": line 2: not UTF-8 text");
}

QTEST_GUILESS_MAIN(TestBridgeConfig)
#include "tst_bridge_config.moc"
