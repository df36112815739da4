#include "link/serial_port_manager.h"
#include "monitor/read_cycle.h"
#include "session/board_image.h"
#include "sim/loopback_transport.h"
#include "support/image_bytes.h"
#include "support/log_capture.h"
#include "support/loopback_link.h"

#include <QSignalSpy>
#include <QtTest>
#include <memory>

using namespace protocol;

namespace {

constexpr uint8_t ADDR = DEFAULT_ADDRESS;
constexpr int BLOCKS = EEPROM_SIZE / EEPROM_BLOCK_SIZE;

// A manager on a loopback to the simulated board, reading its line as the window does.
struct LoopLink {
    explicit LoopLink(const QStringList& faults = {}) {
        loopback::readReplies(manager);
        parsed = loopback::addFaults(manager, faults);
        opened = loopback::open(manager);
        image.follow(manager);
    }
    LoopbackTransport& board() { return loopback::board(manager); }
    bool ready() const { return parsed && opened; }

    SerialPortManager manager{std::make_unique<LoopbackTransport>()};
    BoardImage image;
    bool parsed = true;
    bool opened = false;
};

} // namespace

class LoopbackTransportTest : public QObject {
    Q_OBJECT
private slots:
    void batchReturnsTheBoardsEeprom_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean line") << QStringList();
        QTest::newRow("every reply split") << QStringList{"split"};
        QTest::newRow("noise before every reply") << QStringList{"noise"};
        QTest::newRow("every reply repeated") << QStringList{"repeat"};
        QTest::newRow("two replies glued") << QStringList{"glue:n=4"};
        QTest::newRow("one reply past the reply timer") << QStringList{"late:n=20"};
        // Request 30 is a block read answered after its resend went out; the answer to the
        // resend is held back and comes glued to the answer of the request after it.
        QTest::newRow("late answer, the resend's answer glued to the next")
            << QStringList{"delay:n=30", "glue:n=31"};
    }

    // The read cycle, then every block of the EEPROM: the image ends up as the board's memory.
    void batchReturnsTheBoardsEeprom() {
        QFETCH(QStringList, faults);
        LoopLink link(faults);
        QVERIFY(link.ready());
        SerialPortManager& m = link.manager;
        readcycle::queueRequests(m, ADDR);
        for (int block = 0; block < BLOCKS; ++block)
            m.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
        const int requests = m.queuedRequests();
        int handedOn = 0;
        connect(&m, &SerialPortManager::callback, this, [&] { ++handedOn; });
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture quiet;
        m.StartSend();
        QCOMPARE(handedOn, 0); // replies come from the event loop, never inside the write
        QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 30000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(handedOn, requests);
        QCOMPARE(imagebytes::imageOf(link.image).toHex(), imagebytes::imageOf(link.board().model()).toHex());
    }

    // A board that repeats itself sends the copy in the same chunk as its reply; the copy is not
    // the answer to the next request, although it carries the same command code.
    void repeatedReplyIsNotTakenForTheNextRequest() {
        LoopLink link({"repeat"});
        QVERIFY(link.ready());
        SerialPortManager& m = link.manager;
        QList<QByteArray> blocks;
        connect(&m, &SerialPortManager::callback, this,
                [&](const Reply& reply) { blocks << reply.payload(); });
        for (int block = 0; block < 4; ++block)
            m.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        LogCapture log;
        m.StartSend();
        QVERIFY(drained.wait());
        const QByteArray memory = imagebytes::imageOf(link.board().model());
        QCOMPARE(blocks.size(), 4);
        for (int block = 0; block < 4; ++block)
            QCOMPARE(blocks[block].toHex(), memory.mid(block * EEPROM_BLOCK_SIZE, EEPROM_BLOCK_SIZE).toHex());
        // The four blocks and the barrier that goes first on the port just opened.
        QCOMPARE(log.count("stale bytes dropped 24"), 5);
    }

    // The board answers block 19 (request 21, after the barrier) 3.5 s late: the batch gives up
    // at its third timeout, and the answers to that block and its two resends come while the
    // next batch runs, or before it starts.
    void batchAfterAFailedOneReadsExactly_data() {
        QTest::addColumn<int>("pauseMs");
        QTest::newRow("at once") << 0;
        QTest::newRow("0.3 s after") << 300;
        QTest::newRow("1 s after") << 1000;
    }

    void batchAfterAFailedOneReadsExactly() {
        QFETCH(int, pauseMs);
        LoopLink link({"late:n=21,ms=3500"});
        QVERIFY(link.ready());
        SerialPortManager& m = link.manager;
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        QList<QByteArray> blocks;
        connect(&m, &SerialPortManager::callback, this,
                [&](const Reply& reply) { blocks << reply.payload(); });
        LogCapture log;
        for (int block = 0; block < BLOCKS; ++block)
            m.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
        m.StartSend();
        QVERIFY(failed.wait(10000));
        m.StopSend();
        QTest::qWait(pauseMs);

        blocks.clear();
        for (int block = 0; block < BLOCKS; ++block)
            m.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
        m.StartSend();
        QTRY_COMPARE_WITH_TIMEOUT(drained.count() + failed.count(), 2, 30000);
        QCOMPARE(failed.count(), 1);
        const QByteArray memory = imagebytes::imageOf(link.board().model());
        QCOMPARE(blocks.size(), BLOCKS);
        for (int block = 0; block < BLOCKS; ++block)
            QCOMPARE(blocks[block].toHex(), memory.mid(block * EEPROM_BLOCK_SIZE, EEPROM_BLOCK_SIZE).toHex());
        QCOMPARE(imagebytes::imageOf(link.image).toHex(), memory.toHex());
        QCOMPARE(log.lines.filter("barrier").size(), 2);
    }

    void lostLineGivesOnePortLostEvent_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("the board's end goes away") << QStringList();
        QTest::newRow("hang-up on the third request") << QStringList{"hangup:n=3"};
    }

    // Then the line opens again and carries a batch.
    void lostLineGivesOnePortLostEvent() {
        QFETCH(QStringList, faults);
        LoopLink link(faults);
        QVERIFY(link.ready());
        SerialPortManager& m = link.manager;
        for (int i = 0; i < 5; ++i)
            m.ReadVersion(ADDR);
        QSignalSpy lost(&m, &SerialPortManager::PortLostEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture log;
        m.StartSend();
        if (faults.isEmpty()) {
            link.board().hangUp();
            link.board().hangUp();
        }
        QVERIFY(lost.wait());
        QCoreApplication::sendPostedEvents();
        QCOMPARE(lost.count(), 1);
        QCOMPARE(lost.first().first().toString(), QStringLiteral("loopback"));
        QCOMPARE(log.count("port lost \"loopback\" \"the board hung up\""), 1);
        QVERIFY(!m.IsOpen());
        QCOMPARE(m.queuedRequests(), 0);
        QCOMPARE(failed.count(), 0);

        QVERIFY(m.reopenQuietly());
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        m.ReadVersion(ADDR);
        m.StartSend();
        QVERIFY(drained.wait());
    }

    void closingBeforeTheLossIsHandledKeepsItQuiet() {
        LoopLink link;
        QVERIFY(link.ready());
        QSignalSpy lost(&link.manager, &SerialPortManager::PortLostEvent);
        link.board().hangUp();
        link.manager.CloseCom();
        QCoreApplication::sendPostedEvents();
        QCOMPARE(lost.count(), 0);
    }
};

QTEST_GUILESS_MAIN(LoopbackTransportTest)
#include "tst_loopback_transport.moc"
