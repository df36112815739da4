// The board session and its jobs against the simulated board on an in-process line: what each job
// leaves on the board and in the session's image, one job at a time, and the refusals.

#include "link/serial_port_manager.h"
#include "params/eeprom_map.h"
#include "session/board_session.h"
#include "session/calibration_job.h"
#include "session/console_job.h"
#include "session/firmware_job.h"
#include "session/parameter_jobs.h"
#include "session/read_cycle_job.h"
#include "session/switch_jobs.h"
#include "sim/loopback_transport.h"
#include "support/image_bytes.h"
#include "support/log_capture.h"
#include "support/loopback_link.h"

#include <QSignalSpy>
#include <QtTest>

using namespace protocol;
using Bytes = BoardImage::Bytes;
// Runs the session's jobs against a simulated board in the same process and checks both ends: the
// memory of the board model and the image the session keeps. A test usually loads the model
// directly, runs a job through LoopbackSession, then compares the two with what was loaded or
// written. Refusals are checked by status and by the board's bytes or request count staying
// unchanged. The first test works on BoardImage alone, and the last goes past the jobs to the link
// itself.
Q_DECLARE_METATYPE(Bytes)

namespace {

using imagebytes::filledImage;
using imagebytes::randomImage;

// What the simulated board holds now.
Bytes boardImage(LoopbackSession& loop) {
    // Read straight from the model, not over the link, so the check neither depends on a read job
    // nor adds a request.
    return bulkwrite::copyOf(loop.board().model().eeprom());
}

// As hex text, two images that differ can be printed by QCOMPARE. The bytes are copied, so the
// result does not depend on the image passed in.
QByteArray hex(const Bytes& image) {
    return QByteArray(reinterpret_cast<const char*>(image.data()), EEPROM_SIZE).toHex();
}

} // namespace

class TestBoardSession : public QObject {
    Q_OBJECT
private slots:
    void imageKnowsWhereEachByteCameFrom();
    void parameterReadFillsTheImageFromTheBoard_data();
    void parameterReadFillsTheImageFromTheBoard();
    void parameterWriteBacksUpWritesAndVerifies_data();
    void parameterWriteBacksUpWritesAndVerifies();
    void parameterWriteStopsWhenTheBackupFails();
    void boardThatForgetsAWriteIsReported();
    void oneJobAtATime();
    void failedBatchClearsTheImageAndEndsTheJob();
    void portOpenedAgainForgetsTheBoard_data();
    void portOpenedAgainForgetsTheBoard();
    void calibrationRefusesWithoutTheBoardsValues_data();
    void calibrationRefusesWithoutTheBoardsValues();
    void calibrationAfterAReadCycleWritesAndChecks();
    void readOnlySessionRefusesEveryWrite_data();
    void readOnlySessionRefusesEveryWrite();
    void readOnlyLinkRefusesWhatWrites();
};

void TestBoardSession::imageKnowsWhereEachByteCameFrom() {
    BoardImage image;
    QVERIFY(!image.isWhole());
    const Bytes block = filledImage(0xab);
    image.storeBlock(0x1F0, block.data());
    QVERIFY(image.isFromBoard(0x1F0, EEPROM_BLOCK_SIZE));
    // One byte of the two is enough to fail: 0x1F0 was stored from the board, 0x1EF was not.
    QVERIFY(!image.isFromBoard(0x1EF, 2));
    // A written byte loses its standing as read from the board, even inside a block that was read,
    // until it is read again.
    image.storeWritten(0x1F8, QByteArray(2, '\x11'));
    QVERIFY(!image.isFromBoard(0x1F8, 1));
    // The range straddles the edge of the write: 0x1F6 and 0x1F7 still hold ab from the block,
    // 0x1F8 and 0x1F9 hold the 11 written over it.
    QCOMPARE(image.range(0x1F6, 4).toHex(), QByteArray("abab1111"));

    const Bytes file = randomImage(3);
    image.load(file.data());
    // Whole and from the board are separate facts: a loaded file supplies every byte, yet none
    // counts as read from the board.
    QVERIFY(image.isWhole());
    QVERIFY(!image.isFromBoard(0, 1));
    image.clear();
    QVERIFY(!image.isWhole());
    QCOMPARE(hex(image.copy()), hex(Bytes{}));
}

void TestBoardSession::parameterReadFillsTheImageFromTheBoard_data() {
    QTest::addColumn<Bytes>("board");
    QTest::addColumn<QStringList>("faults");
    QTest::newRow("a fresh chip, all FF") << filledImage(0xff) << QStringList();
    QTest::newRow("random bytes") << randomImage(11) << QStringList();
    QTest::newRow("random bytes, a late reply") << randomImage(12) << QStringList{"late:n=9"};
    QTest::newRow("random bytes, every reply split") << randomImage(13) << QStringList{"split"};
}

void TestBoardSession::parameterReadFillsTheImageFromTheBoard() {
    QFETCH(Bytes, board);
    QFETCH(QStringList, faults);
    LoopbackSession loop(faults);
    QVERIFY(loop.isReady());
    loop.board().model().loadImage(board.data());
    LogCapture quiet;
    ParameterReadJob read;
    QVERIFY(loop.run(read).ok());
    QCOMPARE(hex(loop.session.image().copy()), hex(board));
    // Equal bytes do not show where they came from, so the origin is checked as well.
    QVERIFY(loop.session.image().isAllFromBoard());
}

void TestBoardSession::parameterWriteBacksUpWritesAndVerifies_data() {
    QTest::addColumn<Bytes>("board");
    QTest::addColumn<Bytes>("written");
    QTest::newRow("random over a fresh chip") << filledImage(0xff) << randomImage(21);
    QTest::newRow("all FF over random") << randomImage(22) << filledImage(0xff);
    // The same seed gives the same image twice, so this row writes what the board already holds.
    QTest::newRow("the same bytes again") << randomImage(23) << randomImage(23);
}

void TestBoardSession::parameterWriteBacksUpWritesAndVerifies() {
    QFETCH(Bytes, board);
    QFETCH(Bytes, written);
    LoopbackSession loop;
    loop.board().model().loadImage(board.data());
    LogCapture quiet;
    Bytes backedUp{};
    // The callback receives what the board held and returns a file name with an empty error, which
    // lets the write go on. Its copy must match the old image, which shows the backup was handed
    // the contents from before the write.
    ParameterWriteJob write(ParameterWriteJob::replacingWith(written), [&](const uint8_t* held) {
        std::copy_n(held, EEPROM_SIZE, backedUp.begin());
        return parameterbackup::Outcome{QStringLiteral("backup.eeprom"), {}};
    });
    QVERIFY(loop.run(write).ok());
    QCOMPARE(hex(backedUp), hex(board));
    QCOMPARE(hex(boardImage(loop)), hex(written));
    QCOMPARE(hex(loop.session.image().copy()), hex(written));
    // An empty list means the job's own comparison found nothing that differs from the image it
    // was to write.
    QVERIFY(write.differences().isEmpty());
}

void TestBoardSession::parameterWriteStopsWhenTheBackupFails() {
    LoopbackSession loop;
    const Bytes board = randomImage(31);
    loop.board().model().loadImage(board.data());
    LogCapture quiet;
    // An outcome with an error and no file name counts as a failed backup. The board must then
    // still hold its old bytes, so the backup has to come before the first write.
    ParameterWriteJob write(ParameterWriteJob::replacingWith(randomImage(32)), [](const uint8_t*) {
        return parameterbackup::Outcome{{}, QStringLiteral("no room")};
    });
    const JobResult result = loop.run(write);
    QCOMPARE(result.status, JobResult::Refused);
    QVERIFY(write.backupFailed());
    QCOMPARE(hex(boardImage(loop)), hex(board));
}

void TestBoardSession::boardThatForgetsAWriteIsReported() {
    LoopbackSession loop({"forget-write:n=40"});
    // Zeros under a random image make a forgotten write show up, since the old bytes there would
    // hardly match the new ones.
    loop.board().model().loadImage(filledImage(0).data());
    LogCapture quiet;
    ParameterWriteJob write(ParameterWriteJob::replacingWith(randomImage(41)), [](const uint8_t*) {
        return parameterbackup::Outcome{QStringLiteral("backup.eeprom"), {}};
    });
    const JobResult result = loop.run(write);
    // A failed backup ends in the same status, so the differences and backupFailed() are what tell
    // the two cases apart.
    QCOMPARE(result.status, JobResult::Refused);
    QVERIFY(!write.differences().isEmpty());
    QVERIFY(!write.backupFailed());
}

void TestBoardSession::oneJobAtATime() {
    LoopbackSession loop;
    LogCapture quiet;
    ParameterReadJob first;
    ReadCycleJob second;
    // The spy is set up before the start so that the end of the job cannot be missed. start()
    // returns while the job is still under way; the wait below runs the event loop that carries it
    // on.
    QSignalSpy finished(&first, &BoardJob::finished);
    QVERIFY(loop.session.start(first));
    QVERIFY(loop.session.isBusy());
    QVERIFY(!loop.session.start(second));
    QVERIFY(finished.wait(LoopbackSession::JOB_TIMEOUT_MS));
    QVERIFY(first.result().ok());
    // A refused job is left unfinished and can be started later, as the next line does.
    QVERIFY(!second.isFinished());
    QVERIFY(loop.run(second).ok());
}

void TestBoardSession::failedBatchClearsTheImageAndEndsTheJob() {
    LoopbackSession loop;
    LogCapture quiet;
    ParameterReadJob read;
    // A successful read fills the image first; without it, the empty image at the end would prove
    // nothing about clearing.
    QVERIFY(loop.run(read).ok());
    QVERIFY(loopback::addFaults(loop.link(), {QStringLiteral("silent")}));
    ReadCycleJob cycle;
    QCOMPARE(loop.run(cycle).status, JobResult::NoReply);
    QVERIFY(!loop.session.image().isWhole());
    QCOMPARE(hex(loop.session.image().copy()), hex(Bytes{}));
    QVERIFY(!loop.session.live().hasAnswered(CMD_READ_VOL_1_12));
}

void TestBoardSession::portOpenedAgainForgetsTheBoard_data() {
    QTest::addColumn<bool>("lost");
    QTest::newRow("the port was lost") << true;
    QTest::newRow("the port was closed") << false;
}

// Whatever answers once the port is open again may be another board: a write then carries over
// only what that board sends.
void TestBoardSession::portOpenedAgainForgetsTheBoard() {
    QFETCH(bool, lost);
    LoopbackSession loop;
    LogCapture quiet;
    ParameterReadJob read;
    QVERIFY(loop.run(read).ok());
    QSignalSpy portLost(&loop.session, &BoardSession::portLost);
    if (lost) {
        loop.board().hangUp();
        QVERIFY(portLost.wait(LoopbackSession::JOB_TIMEOUT_MS));
    } else {
        loop.session.close();
    }
    QVERIFY(!loop.session.image().isFromBoard(0, EEPROM_SIZE));
    QCOMPARE(hex(loop.session.image().copy()), hex(Bytes{}));

    Bytes other = randomImage(285);
    other[eeprommap::SWITCH_FLAGS] = 0xF5;
    loop.board().model().loadImage(other.data());
    QVERIFY(loopback::open(loop.link()));
    std::unique_ptr<FieldWriteJob> write(FieldWriteJob::switchBit(3, true));
    QVERIFY(loop.run(*write).ok());
    other[eeprommap::SWITCH_FLAGS] = 0xFD;
    QCOMPARE(hex(boardImage(loop)), hex(other));
}

void TestBoardSession::calibrationRefusesWithoutTheBoardsValues_data() {
    // The channel travels as an int, which Qt already knows as a column type, and is cast back to
    // the enum when the job is made.
    QTest::addColumn<int>("channel");
    QTest::addColumn<bool>("parametersRead");
    const int cell = int(calibration::Channel::Cell);
    const int current = int(calibration::Channel::Current);
    QTest::newRow("cell, nothing read") << cell << false;
    QTest::newRow("cell, only the parameters read") << cell << true;
    QTest::newRow("current, only the parameters read") << current << true;
}

// The parameters alone bring the coefficients but no reading.
void TestBoardSession::calibrationRefusesWithoutTheBoardsValues() {
    QFETCH(int, channel);
    QFETCH(bool, parametersRead);
    LoopbackSession loop;
    LogCapture quiet;
    if (parametersRead) {
        ParameterReadJob read;
        QVERIFY(loop.run(read).ok());
    }
    // Taken after the optional read and before the calibration, so any later change could only
    // come from the refused job.
    const Bytes before = boardImage(loop);
    CalibrationJob calibrate({static_cast<calibration::Channel>(channel), 1, 3300}, {false, true});
    QCOMPARE(loop.run(calibrate).status, JobResult::Refused);
    QCOMPARE(calibrate.refusal(), CalibrationJob::Refusal::NeedsBoardValues);
    QCOMPARE(hex(boardImage(loop)), hex(before));
}

void TestBoardSession::calibrationAfterAReadCycleWritesAndChecks() {
    LoopbackSession loop;
    loop.board().model().holdSteady(5000);
    LogCapture quiet;
    CalibrationJob calibrate({calibration::Channel::Temperature, 3, 31}, {true, true});
    QVERIFY(loop.run(calibrate).ok());
    const uint16_t offset = calibration::fieldOffset({calibration::Channel::Temperature, 3, 31});
    // The planned byte is a char, which may be signed: 0xf0 would be -16 there but 240 in the
    // image. The cast puts both on the same footing.
    QCOMPARE(boardImage(loop)[offset], uint8_t(calibrate.plannedWrite().bytes.at(0)));
    // Channels count from 1 and the readings from 0, so channel 3 is element 2.
    QCOMPARE(int(calibrate.readBack().temperatures()[2]), 31);
}

using JobMaker = std::function<BoardJob*()>;
// Column values are copied, and a job, being a QObject, cannot be. A function that makes one can,
// and it also gives each run a fresh job.
Q_DECLARE_METATYPE(JobMaker)

void TestBoardSession::readOnlySessionRefusesEveryWrite_data() {
    QTest::addColumn<JobMaker>("makeJob");
    QTest::newRow("switch bit") << JobMaker([] { return FieldWriteJob::switchBit(3, true); });
    QTest::newRow("one field") << JobMaker([] {
        return new FieldWriteJob(eeprommap::SWITCH_FLAGS, 1,
                                 [](uint8_t* image) { image[eeprommap::SWITCH_FLAGS] = 0; });
    });
    QTest::newRow("all parameters") << JobMaker([] {
        return new ParameterWriteJob(ParameterWriteJob::replacingWith(filledImage(0)), [](const uint8_t*) {
            return parameterbackup::Outcome{QStringLiteral("backup.eeprom"), {}};
        });
    });
    QTest::newRow("calibration") << JobMaker([] {
        return new CalibrationJob({calibration::Channel::Temperature, 3, 31}, {true, true});
    });
    QTest::newRow("heating") << JobMaker(
        [] { return new FunctionSwitchJob(recordcells::Switch::Heating, true); });
    QTest::newRow("balancing") << JobMaker(
        [] { return new FunctionSwitchJob(recordcells::Switch::Balancing, false); });
    // A frame typed as raw bytes must be refused too when it carries a write command, just like
    // the jobs that build their own.
    QTest::newRow("console bytes") << JobMaker([] {
        return new ConsoleSendJob(
            buildFrame(DEFAULT_ADDRESS, CMD_WRITE_EEPROM, QByteArray::fromHex("a91d0100")));
    });
    QTest::newRow("firmware") << JobMaker(
        [] { return new FirmwareJob(firmware::Image(QByteArray(200, 'x'))); });
}

// Refused at once with the reason; not one request reaches the board, and reading goes on.
void TestBoardSession::readOnlySessionRefusesEveryWrite() {
    QFETCH(JobMaker, makeJob);
    LoopbackSession loop;
    loop.session.setReadOnly(true);
    // Created once the session is ready, so the count covers only requests served from here on and
    // must stay at zero for the job.
    QSignalSpy served(&loop.board(), &LoopbackTransport::served);
    LogCapture quiet;
    // The maker hands over a bare pointer; the test owns the job and deletes it at the end of the
    // row.
    const std::unique_ptr<BoardJob> job(makeJob());
    const JobResult result = loop.run(*job);
    QCOMPARE(result.status, JobResult::Refused);
    QCOMPARE(result.message, QString(READ_ONLY_REFUSAL));
    QCOMPARE(served.count(), 0);
    // A read cycle on the same session shows that the refusal left it idle and that read-only mode
    // does not stop queries.
    ReadCycleJob cycle;
    QVERIFY(loop.run(cycle).ok());
}

// Whoever queues a request that writes, a read-only link sends it not; queries go out.
void TestBoardSession::readOnlyLinkRefusesWhatWrites() {
    LoopbackSession loop;
    loop.session.setReadOnly(true);
    SerialPortManager& link = loop.session.link();
    LogCapture quiet;
    const uint8_t byte = 0x55;
    link.WriteEeprom(DEFAULT_ADDRESS, eeprommap::SWITCH_FLAGS, 1, &byte);
    link.WriteOtaTotal(DEFAULT_ADDRESS, 64, 0, 0);
    link.SetHeat(DEFAULT_ADDRESS, SWITCH_ON);
    link.SetBalance(DEFAULT_ADDRESS, SWITCH_OFF);
    // The event loop has not run since the four calls, so zero means none was queued, not that
    // they were already sent.
    QCOMPARE(link.queuedRequests(), 0);
    // The same call that was refused with SWITCH_ON is accepted as a query: the argument decides,
    // not the function.
    link.SetHeat(DEFAULT_ADDRESS, SWITCH_QUERY);
    QCOMPARE(link.queuedRequests(), 1);
    QVERIFY(!link.WriteRaw(buildFrame(DEFAULT_ADDRESS, CMD_WRITE_EEPROM, QByteArray::fromHex("a91d0100"))));
}

// No widgets are used, so the application without a GUI is enough; its event loop is still needed
// to run the jobs.
QTEST_GUILESS_MAIN(TestBoardSession)
#include "tst_board_session.moc"
