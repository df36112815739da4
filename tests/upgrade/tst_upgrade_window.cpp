// Page 4 of the real main window against the simulated board over a pseudo-terminal: the
// firmware upgrade from the file to the board's verdict, the files refused before anything is
// sent, the frame console and the traffic log behind the access code.

#include "app/uidemo01.h"
#include "link/serial_port_manager.h"
#include "session/board_session.h"
#include "session/read_cycle_job.h"
#include "support/board_window.h"
#include "support/image_bytes.h"
#include "support/sim_process.h"
#include "upgrade/access_code.h"
#include "upgrade/firmware_image.h"
#include "upgrade/traffic_log.h"
#include "upgrade/upgrade_page_view.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include "ui_uidemo01.h"

#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QtTest>
#include <memory>

namespace {

// An upper limit, not a delay: the waits that use it return as soon as their condition holds, so
// the full minute passes only when a test is failing.
constexpr int TRANSFER_TIMEOUT_MS = 60000;
const QString ACCESS_CODE = QStringLiteral("unlock-me");
// The version request to address 0x16, typed without blanks.
const QString VERSION_REQUEST_DIGITS = QStringLiteral("3B162801003F000D0A");
// The log test compares the number of received bytes with this exact size, so a chunk logged twice
// or lost makes it fail.
constexpr int VERSION_REPLY_SIZE = 16 + protocol::FRAME_OVERHEAD;

// One non-empty block of the log view. The colour is kept beside the text because it tells sent
// bytes from received ones.
struct LogLine {
    QColor colour;
    QString text;
};

} // namespace

// Each test opens a fresh window, and starts its own board process first where it needs one. It
// then works the page through its widgets and judges the outcome by the recorded dialogs, the
// window's state and the link's signals.
class UpgradeWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void upgradeEndsWithSuccess();
    void boardRefusalShowsItsMessage_data();
    void boardRefusalShowsItsMessage();
    void refusedFilesSendNothing_data();
    void refusedFilesSendNothing();
    void cancelledConfirmationSendsNothing();
    void closedPortLeavesTheAnnouncementQueued();
    void refusalBoxHeldOpenLeavesLinkAndImageAlone();

    void consoleTrafficShowsOnlyAfterUnlocking();
    void wrongOrCancelledCodeKeepsTheLogLocked_data();
    void wrongOrCancelledCodeKeepsTheLogLocked();
    void consoleWithPortClosedFailsAndLogsNothing();
    void consoleTakesOnlyHexDigits();
    void consoleWaitsForNoOperation();

private:
    bool startBoard(const QStringList& arguments = {});
    void openWindow(bool openPort = true);
    QString writeImage(const QString& name, const QByteArray& bytes);
    void startUpgrade(const QString& path);
    QStringList asked(Dialogs::Kind kind) const;
    UpgradePageView& page() { return *window->upgradePage; }
    QList<LogLine> logLines();
    void unlock(const QString& code, bool accept);
    void sendConsole(const QString& digits);

    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<UIDemo01> window;
    // Lives as long as the test object, so files of earlier tests are still present. writeImage()
    // overwrites a file of the same name, and the "missing" row relies on no test creating
    // missing.bin.
    QTemporaryDir files;
    // Dialog requests in the order they were raised, emptied by init(). Tests read it after an
    // action to learn what the user was asked or told.
    QList<Dialogs::Request> requests;
    // Read at the moment a question is raised, so a test must change it before the click that
    // brings up the confirmation.
    bool acceptQuestions = true;
    // Not reset by init(); unlock() sets it before each click that asks for the code.
    Dialogs::Answer codeAnswer;
};

void UpgradeWindowTest::initTestCase() {
    // A skip in initTestCase() skips the whole class, including the tests that need no board.
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    // QSignalSpy looks up argument types by name, and the alias uint8_t is not known to the
    // meta-type system until it is registered.
    qRegisterMetaType<uint8_t>("uint8_t");
    // Once a value is stored the built-in default no longer applies, so the tests unlock with a
    // code they know. Storing it here hashes it once for the whole run.
    QVERIFY(accesscode::store(ACCESS_CODE));
}

void UpgradeWindowTest::init() {
    requests.clear();
    acceptQuestions = true;
    // Dialogs are answered in code, so no modal box blocks a test. Questions follow
    // acceptQuestions, text prompts return codeAnswer, and warnings and information boxes count as
    // accepted.
    Dialogs::setResponder([this](const Dialogs::Request& request) {
        requests << request;
        if (request.kind == Dialogs::Kind::Question)
            return Dialogs::Answer{acceptQuestions, QString()};
        if (request.kind == Dialogs::Kind::Text)
            return codeAnswer;
        // The connection settings dialog is closed without a change.
        return Dialogs::Answer{request.kind != Dialogs::Kind::Dialog, QString()};
    });
}

void UpgradeWindowTest::cleanup() {
    // The window goes before the board, so it never sits on a port whose process has ended. The
    // responder is removed last and can still answer a dialog raised while the window closes.
    window.reset();
    sim.reset();
    Dialogs::setResponder({});
}

bool UpgradeWindowTest::startBoard(const QStringList& arguments) {
    return startSim(sim, arguments);
}

// Call after startBoard() when a board is wanted, because the port path comes from the running
// process. Without one the window gets a path that is not meant to exist.
void UpgradeWindowTest::openWindow(bool openPort) {
    const QString port = sim ? sim->portPath() : QStringLiteral("/dev/null-port");
    window = openPort ? windowOnOpenPort(port) : windowOnPort(port);
}

QString UpgradeWindowTest::writeImage(const QString& name, const QByteArray& bytes) {
    QFile file(files.filePath(name));
    // A failed or short write gives an empty path, which firmware::load() reports as Missing, so
    // the test that uses it fails instead of sending a truncated image.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
        return QString();
    return file.fileName();
}

void UpgradeWindowTest::startUpgrade(const QString& path) {
    page().findChild<QLineEdit*>("lineEditFw")->setText(path);
    // click() runs the connected slots before it returns, and the responder answers at once, so
    // callers can check the confirmation or the warning directly afterwards.
    page().findChild<QPushButton*>("btnStartOta")->click();
}

QStringList UpgradeWindowTest::asked(Dialogs::Kind kind) const {
    QStringList texts;
    for (const Dialogs::Request& request : requests) {
        if (request.kind == kind)
            texts << request.text;
    }
    return texts;
}

QList<LogLine> UpgradeWindowTest::logLines() {
    QList<LogLine> lines;
    for (QTextBlock block = page().findChild<QTextBrowser*>("textBrowser")->document()->begin();
         block.isValid(); block = block.next()) {
        // A QTextDocument holds at least one block even when empty; without this test an empty log
        // would count as one line.
        if (block.text().isEmpty())
            continue;
        // The colour of the first fragment stands for the whole line, since trafficlog::line()
        // wraps its text in a single font tag.
        lines << LogLine{block.begin().fragment().charFormat().foreground().color(), block.text()};
    }
    return lines;
}

void UpgradeWindowTest::unlock(const QString& code, bool accept) {
    codeAnswer = Dialogs::Answer{accept, code};
    page().findChild<QPushButton*>("btnShow")->click();
}

void UpgradeWindowTest::sendConsole(const QString& digits) {
    page().findChild<QLineEdit*>("lineEditTx")->setText(digits);
    page().findChild<QPushButton*>("btnComTx")->click();
}

void UpgradeWindowTest::upgradeEndsWithSuccess() {
    QVERIFY(startBoard());
    openWindow();
    const QByteArray bytes = imagebytes::pattern(10000, 13, 5);
    const firmware::Image image(bytes);
    startUpgrade(writeImage("board.bin", bytes));

    const QStringList confirmation = asked(Dialogs::Kind::Question);
    QCOMPARE(confirmation.size(), 1);
    for (const QString& fact : {QStringLiteral("board.bin"), QStringLiteral("10000"), QStringLiteral("157"),
                                QStringLiteral("0x%1").arg(image.crc(), 2, 16, QLatin1Char('0')),
                                QStringLiteral("0x%1").arg(image.sum(), 4, 16, QLatin1Char('0'))})
        QVERIFY2(confirmation.first().contains(fact), qPrintable(fact));
    QCOMPARE(window->opMode, int(MODE_UPGRADE));
    QCOMPARE(window->firmwareSize, 10000u);
    QCOMPARE(int(window->firmwarePackets), 157);
    QCOMPARE(window->firmwareData, bytes);

    QTRY_COMPARE_WITH_TIMEOUT(asked(Dialogs::Kind::Information), QStringList{"升级成功！"},
                              TRANSFER_TIMEOUT_MS);
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作完成"));
    QCOMPARE(window->session->link().queuedRequests(), 0);
    QVERIFY(asked(Dialogs::Kind::Warning).isEmpty());
    QVERIFY(sim->waitForLine(QString::asprintf("firmware received: 10000 bytes, CRC-8 0x%02X, sum 0x%04X",
                                               image.crc(), image.sum())));
}

void UpgradeWindowTest::boardRefusalShowsItsMessage_data() {
    QTest::addColumn<QStringList>("board");
    QTest::addColumn<QString>("message");
    // Status 9 has no message of its own, so the general text is shown with the number in
    // brackets.
    QTest::newRow("announcement, status 9") << QStringList{"--ota-status", "9"} << "升级失败！未知原因(9)";
    QTest::newRow("packet, transfer over")
        << QStringList{"--fault", "ota-refuse:n=4,status=1"} << "升级失败！正在放电";
    QTest::newRow("packet, next packet named")
        << QStringList{"--fault", "ota-refuse-next:n=3,status=2"} << "升级失败！文件太大";
}

void UpgradeWindowTest::boardRefusalShowsItsMessage() {
    QFETCH(QStringList, board);
    QFETCH(QString, message);
    QVERIFY(startBoard(board));
    openWindow();
    startUpgrade(writeImage("refused.bin", imagebytes::pattern(1000, 13, 5)));
    QTRY_COMPARE_WITH_TIMEOUT(asked(Dialogs::Kind::Warning), QStringList{message}, TRANSFER_TIMEOUT_MS);
    QTRY_COMPARE(window->session->link().queuedRequests(), 0);
    QVERIFY(asked(Dialogs::Kind::Information).isEmpty());
}

// While the person reads the refusal the link comes to rest with nothing more on the line, and the
// image read before stays as the board sent it.
void UpgradeWindowTest::refusalBoxHeldOpenLeavesLinkAndImageAlone() {
    QVERIFY(startBoard({"--ota-status", "1"}));
    openWindow();
    QVERIFY(waitForBatches(*window, 1, [this] { window->readOnce(); }));
    const QByteArray image = imagebytes::imageOf(window->session->image());
    QVERIFY(image.count('\0') < image.size());
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    QSignalSpy failed(&window->session->link(), &SerialPortManager::OpFailEvent);
    bool idleWhileOpen = false;
    int writtenWhileOpen = -1;
    QByteArray imageWhileOpen;
    const auto linkIsIdle = [this] {
        const SerialPortManager& link = *&window->session->link();
        return link.queuedRequests() == 0 && !link.isAwaitingReply() && !link.isBarrierOnLine();
    };
    Dialogs::setResponder([&](const Dialogs::Request& request) {
        if (request.kind == Dialogs::Kind::Warning) {
            const int before = sent.count();
            idleWhileOpen = QTest::qWaitFor(linkIsIdle, TRANSFER_TIMEOUT_MS);
            writtenWhileOpen = sent.count() - before;
            imageWhileOpen = imagebytes::imageOf(window->session->image());
        }
        requests << request;
        return Dialogs::Answer{true, QString()};
    });

    startUpgrade(writeImage("refused.bin", imagebytes::pattern(1000, 13, 5)));
    QTRY_COMPARE_WITH_TIMEOUT(asked(Dialogs::Kind::Warning), QStringList{"升级失败！正在放电"},
                              TRANSFER_TIMEOUT_MS);
    QVERIFY(idleWhileOpen);
    QCOMPARE(writtenWhileOpen, 0);
    QCOMPARE(imageWhileOpen, image);
    QCOMPARE(failed.count(), 0);
    QCOMPARE(window->session->link().queuedRequests(), 0);
}

void UpgradeWindowTest::refusedFilesSendNothing_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<QString>("message");
    // Negative sizes are markers: -1 creates nothing and -2 creates a folder under the name. Other
    // values are file lengths.
    QTest::newRow("missing") << "missing.bin" << qint64(-1) << "文件错误！";
    QTest::newRow("empty") << "empty.bin" << qint64(0) << "文件错误！";
    QTest::newRow("cannot be read") << "folder.bin" << qint64(-2) << "文件错误！";
    // 65535 packets of 64 bytes are 4194240 bytes, so this file of 4194241 bytes is one byte too
    // long.
    QTest::newRow("more than 65535 packets") << "large.bin" << firmware::MAX_IMAGE_SIZE + 1 << "文件太大";
}

void UpgradeWindowTest::refusedFilesSendNothing() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(QString, message);
    const QString path = files.filePath(name);
    if (size == -2) {
        QVERIFY(QDir(files.path()).mkpath(name));
    } else if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    QVERIFY(startBoard());
    openWindow();
    window->startCyclicRead();
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    const int modeBefore = window->opMode;
    startUpgrade(path);
    QCOMPARE(asked(Dialogs::Kind::Warning), QStringList{message});
    QVERIFY(asked(Dialogs::Kind::Question).isEmpty());
    QCOMPARE(window->opMode, modeBefore);
    QVERIFY(window->pollTimer->isActive());
    for (const QList<QVariant>& frame : qAsConst(sent))
        QVERIFY(static_cast<uint8_t>(frame.first().toByteArray()[2]) != CMD_ID_WRITE_OTA_TOTAL);
}

void UpgradeWindowTest::cancelledConfirmationSendsNothing() {
    QVERIFY(startBoard());
    openWindow();
    acceptQuestions = false;
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    startUpgrade(writeImage("kept.bin", imagebytes::pattern(100, 13, 5)));
    QCOMPARE(asked(Dialogs::Kind::Question).size(), 1);
    QCOMPARE(sent.count(), 0);
    QCOMPARE(window->session->link().queuedRequests(), 0);
    QVERIFY(window->opMode != MODE_UPGRADE);
}

void UpgradeWindowTest::closedPortLeavesTheAnnouncementQueued() {
    openWindow(false);
    startUpgrade(writeImage("closed.bin", imagebytes::pattern(100, 13, 5)));
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("串口未打开"));
    QCOMPARE(window->session->link().queuedRequests(), 1);
}

void UpgradeWindowTest::consoleTrafficShowsOnlyAfterUnlocking() {
    QVERIFY(startBoard());
    openWindow();
    QCOMPARE(page().findChild<QTextBrowser*>("textBrowser")->document()->maximumBlockCount(),
             trafficlog::MAX_LINES);
    QSignalSpy replies(&window->session->link(), &SerialPortManager::callback);

    // Locked: the board answers, nothing is shown.
    sendConsole(VERSION_REQUEST_DIGITS);
    QVERIFY(replies.wait());
    QVERIFY(logLines().isEmpty());

    unlock(ACCESS_CODE, true);
    QVERIFY(page().findChild<QPushButton*>("btnShow")->isHidden());
    for (int i = 0; i < 3; ++i)
        window->openPortSettings();

    sendConsole(VERSION_REQUEST_DIGITS);
    QTRY_VERIFY(logLines().size() >= 2);
    const auto bytesShown = [this](const QColor& colour) {
        QString hex;
        for (const LogLine& line : logLines()) {
            if (line.colour == colour)
                hex += line.text.section(QRegularExpression("[TR]X[→←]"), 1);
        }
        return QByteArray::fromHex(hex.remove(QLatin1Char(' ')).toLatin1());
    };
    QTRY_VERIFY(bytesShown(Qt::blue).size() >= VERSION_REPLY_SIZE);
    // Every received byte once, however often the settings dialog was opened.
    QCOMPARE(bytesShown(Qt::blue).size(), VERSION_REPLY_SIZE);
    QVERIFY(bytesShown(Qt::blue).startsWith(QByteArray::fromHex("3B1628")));
    const QList<LogLine> lines = logLines();
    QCOMPARE(lines.first().colour, QColor(Qt::red));
    QVERIFY2(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] TX→3B 16 28 01 00 3F 00 0D 0A $")
                 .match(lines.first().text)
                 .hasMatch(),
             qPrintable(lines.first().text));
    for (const LogLine& line : lines.mid(1))
        QVERIFY2(line.colour == QColor(Qt::blue) && line.text.contains("RX←"), qPrintable(line.text));

    // A frame the link writes is shown in red, its reply in blue. The console's frame may still be
    // answered, so the link's barrier goes first.
    const int before = logLines().size();
    VersionJob version;
    QSignalSpy versionRead(&version, &BoardJob::finished);
    QVERIFY(window->session->start(version));
    QVERIFY(versionRead.wait());
    QStringList sentLines;
    for (const LogLine& line : logLines().mid(before)) {
        if (line.colour == QColor(Qt::red))
            sentLines << line.text.section(QStringLiteral("TX→"), 1);
    }
    QCOMPARE(sentLines, QStringList({"3B 16 2B 01 00 42 00 0D 0A ", "3B 16 28 01 00 3F 00 0D 0A "}));

    // Nothing typed: a red line with only the time stamp.
    sendConsole(QString());
    QTRY_VERIFY(QRegularExpression("^\\[\\d\\d:\\d\\d:\\d\\d:\\d\\d\\d\\] TX→ ?$")
                    .match(logLines().last().text)
                    .hasMatch());
}

void UpgradeWindowTest::wrongOrCancelledCodeKeepsTheLogLocked_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("accept");
    // Differs from the right code in the case of its last letter alone.
    QTest::newRow("wrong code") << "unlock-mE" << true;
    QTest::newRow("empty code") << "" << true;
    QTest::newRow("right code, cancelled") << ACCESS_CODE << false;
}

void UpgradeWindowTest::wrongOrCancelledCodeKeepsTheLogLocked() {
    QFETCH(QString, code);
    QFETCH(bool, accept);
    // No board is started, because the code is checked against the stored hash and not by the
    // board.
    openWindow(false);
    unlock(code, accept);
    const QList<Dialogs::Request> asks = requests;
    QCOMPARE(asks.size(), 1);
    QCOMPARE(asks.first().title, QStringLiteral("密码"));
    QCOMPARE(asks.first().text, QStringLiteral("请输入密码："));
    QVERIFY(!page().findChild<QPushButton*>("btnShow")->isHidden());
    const QList<Toast*> toasts = window->findChildren<Toast*>();
    QCOMPARE(toasts.size(), 1);
    // Wrong, empty and cancelled input all end in the same message, so cancelling is not silent.
    QCOMPARE(toasts.first()->text(), QStringLiteral("密码错误！"));
    QCOMPARE(toasts.first()->size(), QSize(180, 40));
}

void UpgradeWindowTest::consoleWithPortClosedFailsAndLogsNothing() {
    openWindow(false);
    // Unlocked first, so that an empty log means nothing was written and not that the log was
    // hidden.
    unlock(ACCESS_CODE, true);
    QVERIFY(page().findChild<QPushButton*>("btnShow")->isHidden());
    sendConsole(VERSION_REQUEST_DIGITS);
    QTRY_COMPARE(window->ui->progressBar->format(), QStringLiteral("操作失败"));
    QVERIFY(logLines().isEmpty());
}

// Bytes typed in the console never go out between a request and its reply.
void UpgradeWindowTest::consoleWaitsForNoOperation() {
    QVERIFY(startBoard());
    openWindow();
    unlock(ACCESS_CODE, true);
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);
    window->readOnce();
    QVERIFY(window->session->isBusy());
    sendConsole("a1b2c3");
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作失败"));
    QVERIFY(drained.wait(TRANSFER_TIMEOUT_MS));
    QTRY_VERIFY(!window->session->isBusy());
    for (const LogLine& line : logLines())
        QVERIFY2(!line.text.contains("a1 b2 c3", Qt::CaseInsensitive), qPrintable(line.text));

    sendConsole("a1b2c3");
    QTRY_VERIFY(!logLines().isEmpty() && logLines().last().text.contains("a1 b2 c3", Qt::CaseInsensitive));
}

void UpgradeWindowTest::consoleTakesOnlyHexDigits() {
    openWindow(false);
    // Sent as key events so that the field handles each character: g, the blank, - and x are
    // dropped, and the case of the others is kept.
    QTest::keyClicks(page().findChild<QLineEdit*>("lineEditTx"), QStringLiteral("3g B-1xa"));
    QCOMPARE(page().findChild<QLineEdit*>("lineEditTx")->text(), QStringLiteral("3B1a"));
}

QTEST_MAIN(UpgradeWindowTest)
#include "tst_upgrade_window.moc"
