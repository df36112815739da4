/*
 * Checks the exact bytes that SerialPortManager's request methods put on a serial line, and which
 * requests they refuse. A test row holds a Builder that queues a request on a manager. For the
 * byte checks frameOnTheLine runs it against a pseudo-terminal pair and returns what arrives
 * there. The logging and refusal tests open no port and look only at the queue count and the
 * captured log lines.
 */
#include "link/serial_port_manager.h"
#include "support/log_capture.h"
#include "support/pty_pair.h"

#include <QSignalSpy>
#include <QtTest>
#include <functional>

using Builder = std::function<void(SerialPortManager&)>;
// QTest keeps column values in QVariants, which need this declaration for a std::function. The
// macro has to stand at global scope.
Q_DECLARE_METATYPE(Builder)

namespace {

constexpr uint8_t ADDR = 0x16;

QByteArray filled(int count, char value) {
    return QByteArray(count, value);
}

const uint8_t* bytes(const QByteArray& array) {
    return reinterpret_cast<const uint8_t*>(array.constData());
}

// The bytes that reach the line when the batch holding the builder's one frame starts.
QByteArray frameOnTheLine(const Builder& build) {
    PtyPair pty;
    SerialPortManager manager;
    // A failure comes back as text in place of a frame. The expected frames start with 3b, which
    // none of these texts does, so the comparison fails.
    if (!manager.openPort(pty.slavePath(), SerialParameters()))
        return "port not open";
    QObject::connect(&manager.transport(), &Transport::readyRead, &manager,
                     &SerialPortManager::receiveFromPort);
    build(manager);
    if (manager.queuedRequests() != 1)
        return "not one frame queued";
    manager.StartSend();
    // On a freshly opened port StartSend begins with a barrier request, and the queued frame
    // follows only once that is answered.
    if (!pty.answerBarrier())
        return "no barrier";
    if (!QTest::qWaitFor([&] { return pty.received().endsWith("\r\n"); }, 10000))
        return "nothing written: " + pty.received().toHex();
    return pty.received();
}

} // namespace

class FrameBuilding : public QObject {
    Q_OBJECT
private slots:
    // The expected frames read: 3b, address, command, length, content, a 16-bit sum with its low
    // byte first, then 0d 0a. The sum runs from the address to the last content byte. For the
    // version request it is 16 + 28 + 01 + 00 = 3f in hex, sent as 3f 00.
    void buildersQueueOneFrame_data() {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<QByteArray>("hex");

        QTest::newRow("read version")
            << Builder([](SerialPortManager& m) { m.ReadVersion(ADDR); }) << QByteArray("3b162801003f000d0a");
        QTest::newRow("read eeprom 0x0150")
            << Builder([](SerialPortManager& m) { m.ReadEeprom(ADDR, 0x0150); })
            << QByteArray("3b16ea02500153010d0a");
        QTest::newRow("balancing on")
            << Builder([](SerialPortManager& m) { m.SetBalance(ADDR, protocol::SWITCH_ON); })
            << QByteArray("3b1640015ab1000d0a");
        // The sum 16 + 24 + 01 + 00 equals the start byte 3b and has to go out unchanged.
        QTest::newRow("checksum byte 0x3b")
            << Builder([](SerialPortManager& m) { m.ReadVol1_12(ADDR); }) << QByteArray("3b162401003b000d0a");
        QTest::newRow("vol 13-24") << Builder([](SerialPortManager& m) { m.ReadVol13_24(ADDR); })
                                   << QByteArray("3b162501003c000d0a");
        QTest::newRow("vol 25-32") << Builder([](SerialPortManager& m) { m.ReadVol25_32(ADDR); })
                                   << QByteArray("3b162601003d000d0a");
        QTest::newRow("front-end state")
            << Builder([](SerialPortManager& m) { m.ReadZhIc(ADDR); }) << QByteArray("3b162701003e000d0a");
        QTest::newRow("current") << Builder([](SerialPortManager& m) { m.ReadCurrentBa(ADDR); })
                                 << QByteArray("3b162a010041000d0a");
        QTest::newRow("capacity") << Builder([](SerialPortManager& m) { m.ReadCapacitor(0x1e); })
                                  << QByteArray("3b1e2b01004a000d0a");
        QTest::newRow("heating off") << Builder([](SerialPortManager& m) {
            m.SetHeat(ADDR, protocol::SWITCH_OFF);
        }) << QByteArray("3b164101a5fd000d0a");
        // The length counts the byte a9, two offset bytes and two content bytes: 1 + 2 + 2 = 5.
        QTest::newRow("write eeprom, 13 bytes, length 5") << Builder([](SerialPortManager& m) {
            const uint8_t content[] = {0x12, 0x34};
            m.WriteEeprom(ADDR, 0x0100, 2, content);
        }) << QByteArray("3b16eb05a900011234f6010d0a");
        // Numbers go out low byte first, 0x00012345 as 45 23 01 00 and 0xbeef as ef be. Three zero
        // bytes fill the content up to ten.
        QTest::newRow("ota announcement, 18 bytes")
            << Builder([](SerialPortManager& m) { m.WriteOtaTotal(ADDR, 0x00012345, 0x9c, 0xbeef); })
            << QByteArray("3b16770a452301009cefbe00000049030d0a");
        // 253 bytes of 0xFF: the largest sum an upgrade packet can have (64913).
        QTest::newRow("ota packet of 253 bytes 0xff") << Builder([](SerialPortManager& m) {
            // The two bytes 01 00 and the 253 of the packet make 255, the most a length byte can
            // hold. The sum is 22 + 120 + 255 + 1 + 253 * 255 = 64913, fd91 in hex, which still
            // fits 16 bits.
            const QByteArray packet = filled(253, '\xff');
            m.WriteOtaData(ADDR, 1, 253, bytes(packet));
        }) << QByteArray("3b1678ff0100" + filled(253, '\xff').toHex() + "91fd0d0a");
    }

    void buildersQueueOneFrame() {
        QFETCH(Builder, build);
        QFETCH(QByteArray, hex);
        QCOMPARE(frameOnTheLine(build).toHex(), hex);
    }

    void addBufToQueueLogsCountAndCommand() {
        SerialPortManager manager;
        // The whole list is compared, so an extra line fails the test. The count includes the
        // request just queued, and the command is logged in decimal: 0x28 is 40, 0x41 is 65.
        LogCapture log;
        manager.ReadVersion(ADDR);
        manager.SetHeat(ADDR, protocol::SWITCH_QUERY);
        manager.ReadVol1_12(ADDR);
        QCOMPARE(log.lines, QStringList({"SerialPortManager::AddBufToQueue 1 40",
                                         "SerialPortManager::AddBufToQueue 2 65",
                                         "SerialPortManager::AddBufToQueue 3 36"}));
        QCOMPARE(manager.queuedRequests(), 3);
    }

    void requestsOutsideTheImageAreRefused_data() {
        QTest::addColumn<Builder>("build");
        QTest::addColumn<int>("queued");
        QTest::addColumn<QString>("logLine");

        // The write rows capture this array by value because their builders run after this
        // function has returned.
        const QByteArray content = filled(253, '\x11');
        QTest::newRow("read last block") << Builder([](SerialPortManager& m) { m.ReadEeprom(ADDR, 496); })
                                         << 1 << "SerialPortManager::AddBufToQueue 1 234";
        QTest::newRow("read past the end") << Builder([](SerialPortManager& m) { m.ReadEeprom(ADDR, 497); })
                                           << 0 << "SerialPortManager::ReadEeprom offset out of range 497";
        QTest::newRow("read far out") << Builder([](SerialPortManager& m) { m.ReadEeprom(ADDR, 0xffff); })
                                      << 0 << "SerialPortManager::ReadEeprom offset out of range 65535";
        // The image ends at 512: 509 + 3 just reaches it, while 510 + 3 = 513 is refused.
        QTest::newRow("write up to the end")
            << Builder([content](SerialPortManager& m) { m.WriteEeprom(ADDR, 509, 3, bytes(content)); }) << 1
            << "SerialPortManager::AddBufToQueue 1 235";
        QTest::newRow("write past the end")
            << Builder([content](SerialPortManager& m) { m.WriteEeprom(ADDR, 510, 3, bytes(content)); }) << 0
            << "SerialPortManager::WriteEeprom out of range 510 3";
        // The range lies inside the image, but the three bytes in front of the content would bring
        // the length to 256, too much for one byte.
        QTest::newRow("write 253 bytes")
            << Builder([content](SerialPortManager& m) { m.WriteEeprom(ADDR, 0, 253, bytes(content)); }) << 0
            << "SerialPortManager::WriteEeprom out of range 0 253";
        QTest::newRow("packet of 254 bytes") << Builder([](SerialPortManager& m) {
            const QByteArray packet = filled(254, '\x22');
            m.WriteOtaData(ADDR, 7, 254, bytes(packet));
        }) << 0 << "SerialPortManager::WriteOtaData packet too long 254";
    }

    void requestsOutsideTheImageAreRefused() {
        QFETCH(Builder, build);
        QFETCH(int, queued);
        QFETCH(QString, logLine);
        // No port is open, so the outcome rests on the request method alone. A refusal logs its
        // reason and leaves the queue empty.
        SerialPortManager manager;
        LogCapture log;
        build(manager);
        QCOMPARE(manager.queuedRequests(), queued);
        QCOMPARE(log.lines, QStringList{logLine});
    }
};

QTEST_GUILESS_MAIN(FrameBuilding)
#include "tst_frames.moc"
