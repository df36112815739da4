/*
 * Runs SerialPortManager against a simulated board in a process of its own and checks that batches
 * survive a bad line. SimLink joins a simulator, a manager and an image that collects the replies.
 * A test passes fault arguments to the simulator, queues a batch, calls StartSend and waits for
 * the manager's closing signal. It then compares counters and the collected image with what the
 * board holds. Spies and counters are connected before StartSend, so that no signal of the batch
 * is missed.
 */
#include "link/cpu_time.h"
#include "link/serial_port_manager.h"
#include "params/eeprom_file.h"
#include "session/board_image.h"
#include "support/image_bytes.h"
#include "support/log_capture.h"
#include "support/sim_process.h"

#include <QSignalSpy>
#include <QtTest>

using namespace protocol;

namespace {

constexpr uint8_t ADDR = 0x16;
constexpr int BLOCKS = EEPROM_SIZE / EEPROM_BLOCK_SIZE;

// Reads the template file that serves as the expected board content. A failed load gives an empty
// array, which the size check in initTestCase turns into a failure before another test compares
// against it.
QByteArray simulatorEeprom() {
    QByteArray image(EEPROM_SIZE, '\0');
    if (!EepromFile::load(templatePath(), reinterpret_cast<uint8_t*>(image.data())))
        return {};
    return image;
}

// The version first, so that a fault on request 1 hits a reply whose successor has another code;
// then every EEPROM block and a few live reads.
int queueBatch(SerialPortManager& m) {
    // Starting from an empty queue the batch holds BLOCKS + 4 requests: the version, the blocks
    // and three live reads.
    m.ReadVersion(ADDR);
    for (int block = 0; block < BLOCKS; ++block)
        m.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
    m.ReadVol1_12(ADDR);
    m.ReadCurrentBa(ADDR);
    m.SetBalance(ADDR, SWITCH_QUERY);
    return m.queuedRequests();
}

// A manager reading its port, as the window wires it.
struct SimLink {
    explicit SimLink(const QStringList& simArguments) : sim(simArguments) {
        QObject::connect(&manager.transport(), &Transport::readyRead, &manager,
                         &SerialPortManager::receiveFromPort);
        image.follow(manager);
    }
    // The order matters: the port path is used only once the simulator has started.
    bool start() { return sim.start() && manager.openPort(sim.portPath(), SerialParameters()); }

    // Members are destroyed in reverse order: first the image that follows the manager, then the
    // manager, and last the simulator whose port the manager has open.
    SimProcess sim;
    SerialPortManager manager;
    BoardImage image;
};

} // namespace

class LinkAgainstSimulator : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        // A skip in initTestCase skips the tests of the whole class, so a build without the
        // simulator does not report failures.
        if (!SimProcess::isAvailable())
            QSKIP("kelvane-board-sim is not built");
        QCOMPARE(simulatorEeprom().size(), EEPROM_SIZE);
    }

    // In the fault arguments n picks a request by its place on the line: 1 is the barrier, 2 the
    // version, 3 the first EEPROM block. The two numbers of a row are the timeouts expected for
    // the batch and for the barrier, which are counted apart.
    void batchCompletesDespiteLineFaults_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::addColumn<int>("timeouts");
        QTest::addColumn<int>("barrierTimeouts");

        QTest::newRow("clean line") << QStringList() << 0 << 0;
        QTest::newRow("every reply split") << QStringList{"--fault", "split"} << 0 << 0;
        QTest::newRow("noise before every reply") << QStringList{"--fault", "noise"} << 0 << 0;
        QTest::newRow("split and noise") << QStringList{"--fault", "split", "--fault", "noise"} << 0 << 0;
        QTest::newRow("one reply lost") << QStringList{"--fault", "drop:n=3"} << 1 << 0;
        QTest::newRow("answered only when repeated") << QStringList{"--fault", "retry-only:n=2"} << 1 << 0;
        // Request 1 is the barrier on the port just opened: its timeouts are not the batch's.
        QTest::newRow("the barrier's reply damaged") << QStringList{"--fault", "corrupt:n=1"} << 0 << 1;
        // The late reply comes glued to the reply to the repeated request: both are taken at once.
        QTest::newRow("the barrier's reply glued to the next one")
            << QStringList{"--fault", "glue:n=1"} << 0 << 1;
        QTest::newRow("the barrier's reply later than the timeout")
            << QStringList{"--fault", "delay:n=1,ms=1500"} << 0 << 1;
        // Request 3 is followed by a request with the same command code.
        QTest::newRow("one reply sent twice") << QStringList{"--fault", "repeat:n=3"} << 0 << 0;
        QTest::newRow("every reply sent twice") << QStringList{"--fault", "repeat"} << 0 << 0;
        // The resend draws a second answer, with the same command code as the answer to the next
        // block. If that block took it, it would be filled with the bytes of the one before, and
        // the image comparison would fail.
        QTest::newRow("late, the resend's answer right behind")
            << QStringList{"--fault", "late:n=3"} << 1 << 0;
        // 2400 ms outlast two waits but not a third, which would end the batch as it does with a
        // silent board.
        QTest::newRow("late past two timeouts") << QStringList{"--fault", "late:n=3,ms=2400"} << 2 << 0;
        QTest::newRow("glued to the answer of the resend") << QStringList{"--fault", "glue:n=3"} << 1 << 0;
        QTest::newRow("damaged reply, the next of the same code")
            << QStringList{"--fault", "corrupt:n=3"} << 1 << 0;
    }

    void batchCompletesDespiteLineFaults() {
        QFETCH(QStringList, faults);
        QFETCH(int, timeouts);
        QFETCH(int, barrierTimeouts);
        SimLink link(faults);
        QVERIFY2(link.start(), qPrintable(link.sim.error()));
        SerialPortManager& m = link.manager;
        const int requests = queueBatch(m);
        // Counts the replies handed on to listeners. It has to match the queued requests exactly,
        // so neither the barrier's reply nor a reply that arrives twice may show up here.
        int handedOn = 0;
        connect(&m, &SerialPortManager::callback, [&] { ++handedOn; });
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture log;
        m.StartSend();
        // Waiting for either outcome lets a failed batch end the test at once, not after the full
        // minute.
        QTRY_VERIFY_WITH_TIMEOUT(drained.count() + failed.count() > 0, 60000);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(drained.count(), 1);
        QCOMPARE(m.timeouts(), timeouts);
        QCOMPARE(m.barrierTimeouts(), barrierTimeouts);
        QCOMPARE(handedOn, requests);
        QCOMPARE(imagebytes::imageOf(link.image).toHex(), simulatorEeprom().toHex());
    }

    // Every block written is acknowledged once; an acknowledgement repeated or late never counts
    // for the next block, and the board holds exactly what was written.
    void writeBatchIsAcknowledgedBlockByBlock_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("clean line") << QStringList();
        QTest::newRow("acknowledgement sent twice") << QStringList{"--fault", "repeat:n=3"};
        QTest::newRow("acknowledgement late") << QStringList{"--fault", "late:n=3"};
        QTest::newRow("acknowledgement glued") << QStringList{"--fault", "glue:n=3"};
    }

    void writeBatchIsAcknowledgedBlockByBlock() {
        QFETCH(QStringList, faults);
        SimLink link(faults);
        QVERIFY2(link.start(), qPrintable(link.sim.error()));
        SerialPortManager& m = link.manager;
        const QByteArray written = imagebytes::pattern(EEPROM_SIZE, 7, 1);
        for (int block = 0; block < BLOCKS; ++block) {
            const int offset = block * EEPROM_BLOCK_SIZE;
            m.WriteEeprom(ADDR, static_cast<uint16_t>(offset), EEPROM_BLOCK_SIZE,
                          reinterpret_cast<const uint8_t*>(written.constData()) + offset);
        }
        int acknowledged = 0;
        // The comparison adds 1 for a write acknowledgement and 0 for a reply to another command.
        connect(&m, &SerialPortManager::callback,
                [&](const Reply& reply) { acknowledged += reply.command == CMD_WRITE_EEPROM; });
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        LogCapture quiet;
        m.StartSend();
        QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 20000);
        QCOMPARE(acknowledged, BLOCKS);

        // Emptied so that the comparison at the end rests on what the second batch reads back from
        // the board.
        link.image.clear();
        for (int block = 0; block < BLOCKS; ++block)
            m.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
        m.StartSend();
        // The spy still holds the signal of the write batch, so the read batch is finished at the
        // second one.
        QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 2, 20000);
        QCOMPARE(imagebytes::imageOf(link.image).toHex(), written.toHex());
    }

    void silentBoardFailsTheBatchAfterThreeWritings() {
        SimLink link({"--fault", "silent"});
        QVERIFY2(link.start(), qPrintable(link.sim.error()));
        SerialPortManager& m = link.manager;
        // The image starts out full of 0x5a, so the all-zero comparison at the end cannot pass on
        // an image that was left untouched.
        QByteArray filled(EEPROM_SIZE, '\x5a');
        link.image.load(reinterpret_cast<const uint8_t*>(filled.constData()));
        queueBatch(m);
        QSignalSpy sent(&m, &SerialPortManager::SendDataEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture quiet;
        m.StartSend();
        QTRY_COMPARE_WITH_TIMEOUT(failed.count(), 1, 20000);
        // Three is the count for the whole batch: once one request has gone unanswered that often,
        // the others are not tried in turn.
        QCOMPARE(sent.count(), 3);
        QCOMPARE(imagebytes::imageOf(link.image), QByteArray(EEPROM_SIZE, '\0'));
    }

    // The board hangs up in the middle of a batch: one line, one event, no spinning; then the
    // manager opens another port and works on.
    void hangUpInTheMiddleOfABatch() {
        auto link = std::make_unique<SimLink>(QStringList{"--fault", "hangup:n=5"});
        QVERIFY2(link->start(), qPrintable(link->sim.error()));
        SerialPortManager& m = link->manager;
        queueBatch(m);
        QSignalSpy lost(&m, &SerialPortManager::PortLostEvent);
        QSignalSpy failed(&m, &SerialPortManager::OpFailEvent);
        LogCapture log;
        m.StartSend();
        QTRY_COMPARE_WITH_TIMEOUT(lost.count(), 1, 20000);
        QCOMPARE(lost.first().first().toString(), link->sim.portPath());
        QVERIFY(!m.IsOpen());
        // The loss drops the rest of the batch, so those requests cannot go out on the port opened
        // next.
        QCOMPARE(m.queuedRequests(), 0);

        // The result is empty when the loop is idle and otherwise describes the load. The signal
        // counts are checked after this probe, so a second report that comes late is noticed too.
        const QString spin = eventLoopSpin();
        QVERIFY2(spin.isEmpty(), qPrintable("the event loop spins after the board hung up: " + spin));
        QCOMPARE(lost.count(), 1);
        QCOMPARE(failed.count(), 0);
        QCOMPARE(log.count("port lost"), 1);

        // A second simulator, without faults, takes over on another port. The manager and the
        // image stay the same, so this batch also shows that nothing left from the broken one
        // disturbs the replies.
        SimProcess other;
        QVERIFY2(other.start(), qPrintable(other.error()));
        QVERIFY(m.openPort(other.portPath(), SerialParameters()));
        QSignalSpy drained(&m, &SerialPortManager::ReadEepromEvent);
        queueBatch(m);
        m.StartSend();
        QTRY_COMPARE_WITH_TIMEOUT(drained.count(), 1, 20000);
        QCOMPARE(imagebytes::imageOf(link->image).toHex(), simulatorEeprom().toHex());
    }
};

QTEST_GUILESS_MAIN(LinkAgainstSimulator)
#include "tst_link_sim.moc"
