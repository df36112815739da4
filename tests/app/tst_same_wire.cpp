// The window and kelvane-cli run the same jobs: for the same operation on boards in the same state,
// each board receives the same requests, byte for byte.

#include "app/uidemo01.h"
#include "calibration/calibration_page_view.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "params/eeprom_file.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"
#include "sim/pty_board.h"
#include "support/board_window.h"
#include "support/cli_process.h"
#include "upgrade/upgrade_page_view.h"
#include "widgets/dialogs.h"
#include "widgets/imageswitch.h"

#include <QTemporaryDir>
#include <QtTest>
#include <memory>

namespace {

// Bounds the wait for the window's firmware transfer; the other operations wait on batches through
// their helpers instead.
constexpr int RUN_TIMEOUT_MS = 60000;
constexpr int STEADY_MA = 5000;
// Used as a floor: a run must record more than this many requests to count as a comparison at all.
constexpr int READ_CYCLE_REQUESTS = 20;
// Length of the parameter read the window makes before it writes; the test cuts exactly this many
// requests out of the window's record.
constexpr int BLOCK_REQUESTS = 32;

enum class Operation { CalibrateCurrent, WriteParameters, UpgradeFirmware, SwitchBit, Heating, WriteField };

// A steady board whose requests are kept in the order they came.
struct RecordingBoard {
    // The connection is made before open(), so the first request after the port opens is recorded
    // too. The lambda holds this, so a RecordingBoard has to stay where it was built.
    RecordingBoard() {
        board.model().holdSteady(STEADY_MA);
        QObject::connect(&board, &PtyBoard::served,
                         [this](int, const QByteArray& request) { requests.append(request); });
    }
    bool open() { return board.open(); }

    PtyBoard board;
    QByteArrayList requests;
};

// Fixed contents, the same on each run: byte i is (i * 29 + 7) mod 256, so the file starts 7, 36,
// 65 and byte 9 wraps from 268 to 12. As 29 is odd, a value comes back only after 256 bytes, so
// blocks shifted by less than that cannot look alike.
QByteArray firmwareBytes() {
    QByteArray bytes(3000, '\0');
    for (int i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 29 + 7);
    return bytes;
}

} // namespace

// Lets the enum travel through addColumn and QFETCH as a QVariant. The macro specialises a Qt
// template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Operation)

class SameWireTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();
    void windowAndCommandLineSendTheSameRequests_data();
    void windowAndCommandLineSendTheSameRequests();

private:
    bool runInWindow(Operation operation, const QString& argument);

    QTemporaryDir dir;
    // Kinds of the dialogs answered since the last cleanup(), in order; the upgrade polls this to
    // learn that its success box came.
    QVector<Dialogs::Kind> asked;
    std::unique_ptr<UIDemo01> window;
};

void SameWireTest::initTestCase() {
    QVERIFY(QFileInfo(cliPath()).isExecutable());
    QFile firmware(dir.filePath("firmware.bin"));
    QVERIFY(firmware.open(QIODevice::WriteOnly));
    firmware.write(firmwareBytes());
    // Never opened: it only lends the EEPROM image of a newly built board, so that the command
    // writes back what a fresh board already holds.
    RecordingBoard template_;
    QVERIFY(EepromFile::save(dir.filePath("board.eeprom"), template_.board.model().eeprom()));
    // Accepts each dialog at once, so no operation stalls on a question, and notes its kind for
    // runInWindow().
    Dialogs::setResponder([this](const Dialogs::Request& request) {
        asked.append(request.kind);
        return Dialogs::Answer{true, {}};
    });
}

// Runs after each row, failed ones included. A leftover Information entry would end the next
// upgrade wait before its transfer was done.
void SameWireTest::cleanup() {
    asked.clear();
    window.reset();
}

// What the engineer does in the window; the window reads the board first where it must.
bool SameWireTest::runInWindow(Operation operation, const QString& argument) {
    switch (operation) {
    case Operation::CalibrateCurrent:
        if (!singleRead(*window))
            return false;
        window->calibrationPage->currentInput()->setText(argument);
        return clickAndWaitForBatches(*window,
                                      window->calibrationPage->findChild<QPushButton*>("pushButton_7"), 2);
    case Operation::WriteParameters:
        if (!clickAndWaitForBatches(*window, window->parameterPage->findChild<QPushButton*>("pushButton")))
            return false;
        return waitForBatches(*window, 3, [this] { window->WriteAllParameters(); });
    case Operation::SwitchBit:
        // The window starts with every switch shown off: the click switches pre-charge on.
        return clickAndWaitForBatches(*window, window->batteryPage->findChild<QPushButton*>("pushButton_5"),
                                      2);
    case Operation::Heating:
        return waitForBatches(*window, 1, [this] {
            QTest::mouseClick(window->batteryPage->findChild<ImageSwitch*>("imageSwitch1"), Qt::LeftButton);
        });
    case Operation::WriteField:
        return waitForBatches(*window, 2, [this, argument] {
            QLineEdit* edit = window->parameterPage->findChild<QLineEdit*>("lineEdit_17");
            edit->setText(argument);
            QTest::keyClick(edit, Qt::Key_Return);
        });
    case Operation::UpgradeFirmware:
        window->upgradePage->setFirmwarePath(argument);
        window->startUpgrade();
        // The success box opens once the transfer has ended.
        return QTest::qWaitFor([this] { return asked.contains(Dialogs::Kind::Information); }, RUN_TIMEOUT_MS);
    }
    return false;
}

void SameWireTest::windowAndCommandLineSendTheSameRequests_data() {
    QTest::addColumn<Operation>("operation");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<QStringList>("command");
    // Requests the window sends first to have what the command reads itself.
    QTest::addColumn<int>("windowReadsFirst");
    // Requests the command sends last to check what the board kept, which the window does not.
    QTest::addColumn<int>("commandChecksAfter");
    // The fewest requests the command sends: the operation went out whole.
    QTest::addColumn<int>("commandRequests");
    const int cycleAndMore = READ_CYCLE_REQUESTS + 1;

    QTest::newRow("current calibration, higher")
        << Operation::CalibrateCurrent << "5150" << QStringList{"calibrate", "current", "5150"} << 0 << 0
        << cycleAndMore;
    QTest::newRow("current calibration, lower")
        << Operation::CalibrateCurrent << "4870" << QStringList{"calibrate", "current", "4870"} << 0 << 0
        << cycleAndMore;
    QTest::newRow("write and verify the board's own parameters")
        << Operation::WriteParameters << QString()
        << QStringList{"write-eeprom", dir.filePath("board.eeprom")} << BLOCK_REQUESTS << 0 << cycleAndMore;
    // The barrier, the byte read first, written and read back.
    QTest::newRow("switch bit") << Operation::SwitchBit << QString()
                                << QStringList{"switch", "pre-charge", "on"} << 0 << 0 << 4;
    QTest::newRow("heating") << Operation::Heating << QString() << QStringList{"switch", "heating", "on"} << 0
                             << 0 << 2;
    QTest::newRow("one field") << Operation::WriteField << "9"
                               << QStringList{"set", "cell_overvoltage_delay_s", "9"} << 0 << 1 << 4;
    QTest::newRow("firmware transfer")
        << Operation::UpgradeFirmware << dir.filePath("firmware.bin")
        << QStringList{"upgrade", dir.filePath("firmware.bin")} << 0 << 0 << cycleAndMore;
}

void SameWireTest::windowAndCommandLineSendTheSameRequests() {
    QFETCH(Operation, operation);
    QFETCH(QString, argument);
    QFETCH(QStringList, command);
    QFETCH(int, windowReadsFirst);
    QFETCH(int, commandChecksAfter);
    QFETCH(int, commandRequests);

    RecordingBoard forCli;
    QVERIFY(forCli.open());
    const CliRun run = runCli(QStringList{"--port", forCli.board.portName()} + command);
    QVERIFY2(run.exitCode == 0, qPrintable(run.err));

    RecordingBoard forWindow;
    QVERIFY(forWindow.open());
    window = windowOnOpenPort(forWindow.board.portName());
    QVERIFY(window->session->link().IsOpen());
    QVERIFY(runInWindow(operation, argument));

    // Both begin with the barrier after the port opened.
    QByteArrayList windowRequests = forWindow.requests;
    windowRequests.erase(windowRequests.begin() + 1, windowRequests.begin() + 1 + windowReadsFirst);
    QByteArrayList cliRequests = forCli.requests;
    cliRequests.erase(cliRequests.end() - commandChecksAfter, cliRequests.end());
    QCOMPARE(windowRequests.size(), cliRequests.size());
    for (int i = 0; i < windowRequests.size(); ++i)
        QCOMPARE(windowRequests[i].toHex(), cliRequests[i].toHex());
    QVERIFY(forCli.requests.size() >= commandRequests);
}

QTEST_MAIN(SameWireTest)
#include "tst_same_wire.moc"
