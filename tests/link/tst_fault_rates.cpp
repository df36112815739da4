#include "link/serial_port_manager.h"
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
constexpr int RUNS = 100;
constexpr uint32_t SEED = 5;
// The loopback answers from the event loop at once: a short reply timer keeps a hundred runs
// quick, and a delayed reply still comes after it has run out.
constexpr int REPLY_TIMEOUT_MS = 150;
constexpr int DELAY_MS = 250;
constexpr int BATCH_LIMIT_MS = 60000;

// How one run of a parameter read ended.
enum class Outcome { Exact, Failed, Wrong };

// One link on a loopback to one board, as a program that reads the board's parameters again and
// again, opening the port for each run. It counts the faults the board committed in each run.
class ParameterReader : public QObject {
public:
    explicit ParameterReader(const QStringList& faults) : link(std::make_unique<LoopbackTransport>(SEED)) {
        link.setReplyTimeout(REPLY_TIMEOUT_MS);
        loopback::readReplies(link);
        parsed = loopback::addFaults(link, faults);
        connect(&link, &SerialPortManager::callback, this, [this](const Reply& reply) {
            if (reply.eepromOffset != Reply::NO_OFFSET)
                image.replace(reply.eepromOffset, EEPROM_BLOCK_SIZE, reply.payload());
        });
        connect(&loopback::board(link), &LoopbackTransport::served, this,
                [this](int, const QByteArray&, const QByteArray&, const QStringList& committed) {
                    faultsThisRun += committed.isEmpty() ? 0 : 1;
                });
    }

    bool isReady() const { return parsed; }
    int faultsOfLastRun() const { return faultsThisRun; }

    Outcome run() {
        faultsThisRun = 0;
        image = QByteArray(EEPROM_SIZE, '\0');
        link.CloseCom();
        if (!loopback::open(link))
            return Outcome::Failed;
        for (int block = 0; block < BLOCKS; ++block)
            link.ReadEeprom(ADDR, static_cast<uint16_t>(block * EEPROM_BLOCK_SIZE));
        QSignalSpy failed(&link, &SerialPortManager::OpFailEvent);
        QEventLoop batch;
        connect(&link, &SerialPortManager::ReadEepromEvent, &batch, &QEventLoop::quit);
        connect(&link, &SerialPortManager::OpFailEvent, &batch, &QEventLoop::quit);
        QTimer::singleShot(BATCH_LIMIT_MS, &batch, &QEventLoop::quit);
        link.StartSend();
        batch.exec();
        if (!failed.isEmpty() || link.queuedRequests() > 0)
            return Outcome::Failed;
        return image == boardEeprom() ? Outcome::Exact : Outcome::Wrong;
    }

private:
    QByteArray boardEeprom() { return imagebytes::imageOf(loopback::board(link).model()); }

    SerialPortManager link;
    QByteArray image;
    int faultsThisRun = 0;
    bool parsed = false;
};

QString delayed(const QString& fault) {
    return QStringLiteral("%1,ms=%2").arg(fault).arg(DELAY_MS);
}

} // namespace

class FaultRates : public QObject {
    Q_OBJECT
private slots:
    void readsAreExactAndFailNoMoreThanTheirFaults_data() {
        QTest::addColumn<QStringList>("faults");
        QTest::newRow("damaged replies, 3 %") << QStringList{"corrupt:p=0.03"};
        QTest::newRow("glued replies, 1 %") << QStringList{"glue:p=0.01"};
        QTest::newRow("late replies, 1 %") << QStringList{delayed("delay:p=0.01")};
        QTest::newRow("damaged, glued and late, 1 % each")
            << QStringList{"corrupt:p=0.01", "glue:p=0.01", delayed("delay:p=0.01")};
    }

    // Each fault costs its batch at most one of the three timeouts it may spend: a run fails only
    // when the board committed three faults in it, and a run that does not fail is exact.
    void readsAreExactAndFailNoMoreThanTheirFaults() {
        QFETCH(QStringList, faults);
        ParameterReader reader(faults);
        QVERIFY(reader.isReady());
        int exact = 0;
        int failed = 0;
        int failuresTheFaultsAllow = 0;
        for (int run = 0; run < RUNS; ++run) {
            LogCapture quiet;
            const Outcome outcome = reader.run();
            QVERIFY2(outcome != Outcome::Wrong,
                     qPrintable(QStringLiteral("run %1 read a wrong image").arg(run)));
            exact += outcome == Outcome::Exact ? 1 : 0;
            failed += outcome == Outcome::Failed ? 1 : 0;
            failuresTheFaultsAllow += reader.faultsOfLastRun() >= SerialPortManager::MAX_TIMEOUTS ? 1 : 0;
        }
        qInfo("%d runs: %d exact, %d failed, 0 wrong; %d with three faults or more", RUNS, exact, failed,
              failuresTheFaultsAllow);
        QVERIFY2(
            failed <= failuresTheFaultsAllow,
            qPrintable(
                QStringLiteral("%1 failed, the faults allow %2").arg(failed).arg(failuresTheFaultsAllow)));
    }

    // A board whose first reply to each command code is damaged: the barrier on the port just
    // opened and the first block each cost one writing more, and no further barrier follows.
    void damagedFirstRepliesNeedNoFurtherBarrier() {
        ParameterReader reader({"first-bad-sum"});
        QVERIFY(reader.isReady());
        LogCapture log;
        QCOMPARE(reader.run(), Outcome::Exact);
        QCOMPARE(log.lines.filter("barrier CMD_").size(), 1);
        QCOMPARE(log.count("damaged answer to CMD_READ_VERSION"), 1);
        QCOMPARE(log.count("damaged answer to CMD_READ_EEPROM"), 1);
    }
};

QTEST_GUILESS_MAIN(FaultRates)
#include "tst_fault_rates.moc"
