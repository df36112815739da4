/*
 * Checks how SerialPortManager opens, uses, closes and loses its serial port, and which port names
 * and battery addresses are accepted. Pseudo-terminal pairs play the board's side, so written
 * bytes can be compared and replies sent. Tests that go through OpenCom first save settings with
 * store, because OpenCom takes the port and its parameters from there; the others call openPort
 * directly. A lost port is first signalled by QSerialPort and dealt with later on the event loop,
 * and the last tests work in the gap between the two.
 */
#include "link/connection_settings.h"
#include "link/cpu_time.h"
#include "link/serial_port_manager.h"
#include "link/serial_transport.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"
#include "support/reply_frames.h"

#include <QSignalSpy>
#include <QtTest>

using namespace protocol;

namespace {

constexpr uint8_t ADDR = 0x16;

// Saves the connection settings that OpenCom reads. The values are plain text, so a row can also
// store something that is no valid setting.
void store(const QString& port, const QString& baud, const QString& dataBits, const QString& parity,
           const QString& stopBits) {
    ConnectionSettings settings;
    settings.portName = port;
    settings.baudRate = baud;
    settings.dataBits = dataBits;
    settings.parity = parity;
    settings.stopBits = stopBits;
    settings.save();
}

// Opening a port does not make this connection, so a test that expects the manager to take in
// replies has to call this itself.
void listen(SerialPortManager& m) {
    QObject::connect(&m.transport(), &Transport::readyRead, &m, &SerialPortManager::receiveFromPort);
}

// The cast is unchecked and holds only while the manager's transport is a SerialTransport. It
// gives the tests the real QSerialPort, to read its settings or to emit its signals.
QSerialPort& serialPortOf(SerialPortManager& m) {
    return static_cast<SerialTransport&>(m.transport()).serialPort();
}

} // namespace

class PortHandling : public QObject {
    Q_OBJECT
private slots:
    // The expected enum values are stored as int, a type QTest columns take without a metatype
    // declaration.
    void openComAppliesTheStoredSettings_data() {
        QTest::addColumn<QString>("baud");
        QTest::addColumn<QString>("dataBits");
        QTest::addColumn<QString>("parity");
        QTest::addColumn<QString>("stopBits");
        QTest::addColumn<int>("expectedBaud");
        QTest::addColumn<int>("expectedDataBits");
        QTest::addColumn<int>("expectedParity");
        QTest::addColumn<int>("expectedStopBits");

        QTest::newRow("38400 7 even 2") << "38400"
                                        << "7"
                                        << "even"
                                        << "2" << 38400 << int(QSerialPort::Data7)
                                        << int(QSerialPort::EvenParity) << int(QSerialPort::TwoStop);
        // Parity is written with a capital here and in lower case in the row above, and both
        // spellings have to work.
        QTest::newRow("19200 8 Odd 1") << "19200"
                                       << "8"
                                       << "Odd"
                                       << "1" << 19200 << int(QSerialPort::Data8)
                                       << int(QSerialPort::OddParity) << int(QSerialPort::OneStop);
        // Each of the four values is unusable here, and each falls back to its own default: 115200
        // baud, 8 data bits, no parity, one stop bit. Absent values end up the same.
        QTest::newRow("unusable values") << "12345"
                                         << "x"
                                         << "Mark"
                                         << "3" << 115200 << int(QSerialPort::Data8)
                                         << int(QSerialPort::NoParity) << int(QSerialPort::OneStop);
        QTest::newRow("absent values") << ""
                                       << ""
                                       << ""
                                       << "" << 115200 << int(QSerialPort::Data8)
                                       << int(QSerialPort::NoParity) << int(QSerialPort::OneStop);
    }

    void openComAppliesTheStoredSettings() {
        QFETCH(QString, baud);
        QFETCH(QString, dataBits);
        QFETCH(QString, parity);
        QFETCH(QString, stopBits);
        QFETCH(int, expectedBaud);
        QFETCH(int, expectedDataBits);
        QFETCH(int, expectedParity);
        QFETCH(int, expectedStopBits);
        PtyPair pty;
        store(pty.slavePath(), baud, dataBits, parity, stopBits);
        SerialPortManager m;
        LogCapture log;
        m.OpenCom();
        QVERIFY(m.IsOpen());
        // Opening logs one line, with the port name in quotes, and falling back to defaults adds
        // no line of its own.
        QCOMPARE(log.lines, QStringList{QStringLiteral("open com handler \"%1\"").arg(pty.slavePath())});
        const QSerialPort& port = serialPortOf(m);
        QCOMPARE(port.baudRate(), expectedBaud);
        QCOMPARE(int(port.dataBits()), expectedDataBits);
        QCOMPARE(int(port.parity()), expectedParity);
        QCOMPARE(int(port.stopBits()), expectedStopBits);
        QCOMPARE(port.flowControl(), QSerialPort::NoFlowControl);
    }

    void openComReadsTheStoreEachTime() {
        PtyPair first;
        PtyPair second;
        SerialPortManager m;
        store(first.slavePath(), "19200", "8", "None", "1");
        m.OpenCom();
        QCOMPARE(serialPortOf(m).baudRate(), 19200);
        // The manager stays open on the first port while the store changes, so the new rate and
        // port can only come from a fresh read in the second OpenCom.
        store(second.slavePath(), "57600", "8", "None", "1");
        m.OpenCom();
        QVERIFY(m.IsOpen());
        QCOMPARE(serialPortOf(m).baudRate(), 57600);
        // The byte has to arrive at the second pair and not at the first, which proves that the
        // port itself was changed and not just its rate.
        QVERIFY(m.WriteRaw("x"));
        QTRY_COMPARE(second.received(), QByteArray("x"));
        QVERIFY(first.received().isEmpty());
    }

    void acceptedPortNames_data() {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("COM3") << "COM3" << true;
        QTest::newRow("com3") << "com3" << true;
        QTest::newRow("ttyUSB0") << "ttyUSB0" << true;
        QTest::newRow("device node") << "/dev/ttyACM0" << true;
        QTest::newRow("link by id") << "/dev/serial/by-id/usb-adapter-if00-port0" << true;
        QTest::newRow("link elsewhere") << "/run/kelvane/board" << true;
        QTest::newRow("bare tty") << "tty" << false;
        // Starts like an accepted name but leads elsewhere, so a check of the beginning alone
        // would let it through.
        QTest::newRow("relative path") << "ttyUSB0/../printer" << false;
        QTest::newRow("printer") << "printer" << false;
        QTest::newRow("empty") << "" << false;
    }

    void acceptedPortNames() {
        QFETCH(QString, name);
        QFETCH(bool, accepted);
        QCOMPARE(isAcceptedPortName(name), accepted);
    }

    // A stored address off the bus would put 0xFF, or a neighbour's address, on every request.
    void storedAddressOffTheBusFallsBackTo0x16_data() {
        // The rows fix both ends of the accepted range: 0x16 and 0x1e are kept, while 0x15 and
        // 0x1f just outside are replaced. 65535 and -1 would both shrink to 0xFF if they were
        // simply cut to one byte.
        QTest::addColumn<int>("stored");
        QTest::addColumn<int>("used");
        QTest::newRow("absent") << 0 << 0x16;
        QTest::newRow("0x16") << 0x16 << 0x16;
        QTest::newRow("0x1e") << 0x1e << 0x1e;
        QTest::newRow("0x15") << 0x15 << 0x16;
        QTest::newRow("0x1f") << 0x1f << 0x16;
        QTest::newRow("65535") << 65535 << 0x16;
        QTest::newRow("negative") << -1 << 0x16;
    }

    void storedAddressOffTheBusFallsBackTo0x16() {
        QFETCH(int, stored);
        QFETCH(int, used);
        ConnectionSettings settings;
        settings.batteryAddress = stored;
        QCOMPARE(settingsstore::batteryAddress(settings), used);
    }

    void unacceptedNameKeepsThePreviousPort() {
        PtyPair pty;
        SerialPortManager m;
        QVERIFY(m.openPort(pty.slavePath(), SerialParameters()));
        // OpenCom logs the name before it turns it down. The port opened earlier has to stay
        // usable, which the raw write below shows.
        store("printer", "9600", "8", "None", "1");
        LogCapture log;
        m.OpenCom();
        QVERIFY(m.IsOpen());
        QCOMPARE(log.lines, QStringList{"open com handler \"printer\""});
        QVERIFY(m.WriteRaw("y"));
        QTRY_COMPARE(pty.received(), QByteArray("y"));
    }

    void openingAMissingPortFailsQuietly() {
        SerialPortManager m;
        QVERIFY(!m.openPort("/dev/ttyUSB-kelvane-missing", SerialParameters()));
        QVERIFY(!m.IsOpen());
        // Without an open port a raw write reports false.
        QVERIFY(!m.WriteRaw("z"));
    }

    void writeRawBypassesTheQueue() {
        PtyPair pty;
        SerialPortManager m;
        QVERIFY(m.openPort(pty.slavePath(), SerialParameters()));
        // One request waits in the queue without StartSend. The raw byte has to pass it by: the
        // request stays queued, and no SendDataEvent is emitted.
        m.ReadVersion(ADDR);
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        QVERIFY(m.WriteRaw(QByteArray::fromHex("3b")));
        QTRY_COMPARE(pty.received().toHex(), QByteArray("3b"));
        QCOMPARE(m.queuedRequests(), 1);
        QCOMPARE(sent.count(), 0);
    }

    void closeComLeavesTheQueue() {
        PtyPair pty;
        SerialPortManager m;
        QVERIFY(m.openPort(pty.slavePath(), SerialParameters()));
        m.ReadVersion(ADDR);
        // Closing on purpose keeps waiting requests, unlike the loss of a port, which empties the
        // queue.
        m.CloseCom();
        QVERIFY(!m.IsOpen());
        QCOMPARE(m.queuedRequests(), 1);
    }

    void repliesArriveThroughThePort() {
        PtyPair pty;
        SerialPortManager m;
        QVERIFY(m.openPort(pty.slavePath(), SerialParameters()));
        listen(m);
        m.ReadVersion(ADDR);
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        m.StartSend();
        // The order follows the exchange on the line: the barrier is answered first, then the
        // version request must have arrived before its reply is sent. The queue is empty after
        // that one reply, which brings the ReadEepromEvent.
        QVERIFY(pty.answerBarrier());
        QTRY_VERIFY(!pty.received().isEmpty());
        QVERIFY(pty.send(replyframes::versionReply()));
        QTRY_COMPARE(drained.count(), 1);
    }

    // The board's end goes away in the middle of a batch: one line, one event, no spinning,
    // and the port can be opened again.
    void lostPortIsClosedOnce() {
        auto pty = std::make_unique<PtyPair>();
        SerialPortManager m;
        QVERIFY(m.openPort(pty->slavePath(), SerialParameters()));
        listen(m);
        // Several requests are queued so that the port goes away with work still waiting.
        for (int i = 0; i < 5; ++i)
            m.ReadVersion(ADDR);
        QSignalSpy lost(&m, &SerialPortManager::PortLostEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture log;
        m.StartSend();
        // The barrier is left unanswered here, so the hang-up hits the manager while it is waiting
        // for a reply.
        QTRY_VERIFY(!pty->received().isEmpty());
        const QString path = pty->slavePath();
        pty->hangUp();

        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 10000);
        QCOMPARE(lost.first().first().toString(), path);
        QVERIFY(!m.IsOpen());
        QCOMPARE(m.queuedRequests(), 0);
        const QString spin = eventLoopSpin();
        QVERIFY2(spin.isEmpty(), qPrintable("the event loop spins after the port went away: " + spin));
        QCOMPARE(lost.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(log.count("port lost"), 1);
        // The wait for the open request has to end with the port, or the loss would be reported a
        // second time as a timeout.
        QCOMPARE(log.count("timeout"), 0);

        pty = std::make_unique<PtyPair>();
        QVERIFY(m.openPort(pty->slavePath(), SerialParameters()));
        // The manager must start from scratch on the new port: it sends a barrier again, and a
        // single request completes the batch.
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        m.ReadVersion(ADDR);
        m.StartSend();
        QVERIFY(pty->answerBarrier());
        QTRY_VERIFY(!pty->received().isEmpty());
        QVERIFY(pty->send(replyframes::versionReply()));
        QTRY_COMPARE(drained.count(), 1);
    }

    // Only resource, read and write errors count as a lost link. The other three leave the port
    // open, since a modem-line call that the device does not support, for example, says nothing
    // about the link.
    void onlyErrorsThatMeanALostLinkCloseThePort_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("closes");
        QTest::newRow("resource") << int(QSerialPort::ResourceError) << true;
        QTest::newRow("read") << int(QSerialPort::ReadError) << true;
        QTest::newRow("write") << int(QSerialPort::WriteError) << true;
        QTest::newRow("unsupported modem-line call") << int(QSerialPort::UnsupportedOperationError) << false;
        QTest::newRow("timeout") << int(QSerialPort::TimeoutError) << false;
        QTest::newRow("unknown") << int(QSerialPort::UnknownError) << false;
    }

    // Qt repeats the error on every turn of the event loop; here it comes a hundred times at once.
    void onlyErrorsThatMeanALostLinkCloseThePort() {
        QFETCH(int, error);
        QFETCH(bool, closes);
        PtyPair pty;
        SerialPortManager m;
        QVERIFY(m.openPort(pty.slavePath(), SerialParameters()));
        QSignalSpy lost(&m, &SerialPortManager::PortLostEvent);
        LogCapture log;
        for (int i = 0; i < 100; ++i) {
            // Emits the signal by hand, so the error reaches the manager although the
            // pseudo-terminal is in order.
            emit serialPortOf(m).errorOccurred(QSerialPort::SerialPortError(error));
            QVERIFY(m.IsOpen()); // never closed inside the error signal
        }
        // The loss is handled on the event loop's next turn.
        QCoreApplication::sendPostedEvents();
        // A hundred signals may lead to only one report, so the manager has to remember that a
        // loss is already waiting to be handled.
        QCOMPARE(lost.count(), closes ? 1 : 0);
        QCOMPARE(log.count("port lost"), closes ? 1 : 0);
        QCOMPARE(m.IsOpen(), !closes);
    }

    void reopenBeforeTheLossIsHandledKeepsTheNewPort() {
        PtyPair first;
        PtyPair second;
        SerialPortManager m;
        QVERIFY(m.openPort(first.slavePath(), SerialParameters()));
        QSignalSpy lost(&m, &SerialPortManager::PortLostEvent);
        // The handling of this error is still pending when the second port opens. It belongs to
        // the first port, so it must neither close the new one nor report a loss.
        emit serialPortOf(m).errorOccurred(QSerialPort::ResourceError);
        QVERIFY(m.openPort(second.slavePath(), SerialParameters()));
        QCoreApplication::sendPostedEvents();
        QVERIFY(m.IsOpen());
        QCOMPARE(lost.count(), 0);
    }
};

QTEST_GUILESS_MAIN(PortHandling)
#include "tst_port.moc"
