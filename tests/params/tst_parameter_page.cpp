// The parameter page of the real main window against the simulated board, over pseudo-terminals.
// The board keeps its EEPROM in a file of its own, so every check of what reached the board reads
// the board's memory, not the window's image.

#include "app/uidemo01.h"
#include "forms/window_context.h"
#include "link/serial_port_manager.h"
#include "monitor/op_mode.h"
#include "params/eeprom_file.h"
#include "params/field_codec.h"
#include "params/parameter_backup.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"
#include "support/board_window.h"
#include "support/image_bytes.h"
#include "support/log_capture.h"
#include "support/scratch_mount.h"
#include "support/sim_process.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include "ui_uidemo01.h"

#include <QDir>
#include <QStyleOptionFrame>
#include <QTemporaryDir>
#include <QtTest>
#include <cerrno>
#include <cstring>
#include <memory>

using bulkwrite::Image;
using eeprommap::Field;
using imagebytes::imageOfFile;

namespace {

// The copy takes count bytes starting at offset with no bounds check, so offset plus count must
// stay inside the image. Comparing a slice makes a failed QCOMPARE print the few bytes that
// matter.
QByteArray bytesAt(const Image& image, int offset, int count) {
    return QByteArray(reinterpret_cast<const char*>(image.data()) + offset, count);
}

// What a field's widget shows, as one text.
QString shownText(QWidget* widget) {
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return box->currentText();
    // The date is spelled out in a fixed format instead of the editor's own display format,
    // because the tests compare this text with what fieldcodec::displayText gives for the same
    // bytes.
    if (auto* date = qobject_cast<QDateEdit*>(widget))
        return date->date().toString(QStringLiteral("yyyy-MM-dd"));
    // A null widget ends here as well, since qobject_cast hands null through. The empty text then
    // fails the comparison instead of crashing the test.
    return {};
}

// One dialog the window raised, kept by the responder that answerDialogs() installs, so that a
// test can check how many came, in which order and with what text.
struct Question {
    Dialogs::Kind kind;
    QString text;
};

} // namespace

// Each test builds its own setting from the helpers: startBoard() first when a board is needed,
// then openWindow(), then answerDialogs() before any click that may raise a dialog. The tests
// press the page's real buttons and compare three things: the widgets, the session's image and the
// board's EEPROM file. cleanup() takes the setting down after every test and every data row.
class TestParameterPage : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanup();

    void formFollowsTheMap();
    void readFillsThePageAndWritesNothing();
    void confirmedFieldWritesOnlyItsBytes_data();
    void confirmedFieldWritesOnlyItsBytes();
    void bulkWriteIsVerifiedAndBackedUp();
    void boardThatKeepsNoBlockIsReported();
    void backupOnAFullDiskStopsTheWrite();
    void bulkWriteRefusedUntilTheImageIsFilled();
    void bulkWriteRefusedAfterAFailedBatch();
    void templateExportAndImport();
    void exportThatCannotBeWrittenWarns();
    void unshownBytesTravelUnchanged();
    void writeWithoutEditsLeavesTheBoardAsItWas_data();
    void writeWithoutEditsLeavesTheBoardAsItWas();
    void backupHoldsTheBoardAtTheMomentOfTheWrite_data();
    void backupHoldsTheBoardAtTheMomentOfTheWrite();
    void lineEditsShowTheirLongestText();
    void enterInAFieldPressesNoButton();

private:
    bool startBoard(const QStringList& faults = {}, const QString& eeprom = QString());
    void openWindow(bool openPort = true);
    bool readParameters();
    bool runWriteAll();
    // The file is read anew on each call, so an Image stored earlier is a snapshot that later
    // writes do not change.
    Image board() const { return imageOfFile(boardFile()); }
    QStringList backups() const;
    QString boardFile() const { return work.filePath(QStringLiteral("board.eeprom")); }
    ParameterPageView& page() { return *window->parameterPage; }
    QWidget* widgetOf(const Field& field) { return page().findChild<QWidget*>(field.widget); }
    void answerDialogs(const QString& fileName = QString());

    // One directory serves all the tests, and cleanup() leaves its files in place. Tests that
    // prepare a file there therefore write it themselves before they use it.
    QTemporaryDir work;
    std::unique_ptr<SimProcess> sim;
    // Declared after the simulator, so that it is also destroyed before it, the same order
    // cleanup() uses.
    std::unique_ptr<UIDemo01> window;
    QVector<Question> questions;
    // Counts the board's answers to EEPROM writes, not the requests sent. A write that got no
    // answer does not show here.
    int writeReplies = 0;
};

// QSKIP in initTestCase() skips every test of the class, so a build without the simulator reports
// a skip and no failures.
void TestParameterPage::initTestCase() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    QVERIFY(QFileInfo::exists(templatePath()));
}

// Runs after a failed test too. The responder goes first because its lambda holds this object, and
// the window goes before the board it talks to. The backup folder is emptied because later tests
// count the files in it.
void TestParameterPage::cleanup() {
    Dialogs::setResponder({});
    window.reset();
    sim.reset();
    questions.clear();
    writeReplies = 0;
    QDir(parameterbackup::directory()).removeRecursively();
}

// Each fault becomes its own option pair: {"silent:n=34"} gives --eeprom-out, the path of
// board.eeprom, --fault, silent:n=34. Without an eeprom argument the simulator starts from
// contents of its own, so a test that relies on known bytes has to pass a file.
bool TestParameterPage::startBoard(const QStringList& faults, const QString& eeprom) {
    QStringList arguments{QStringLiteral("--eeprom-out"), boardFile()};
    for (const QString& fault : faults)
        arguments << QStringLiteral("--fault") << fault;
    if (!eeprom.isEmpty())
        arguments << QStringLiteral("--eeprom") << eeprom;
    return startSim(sim, arguments);
}

void TestParameterPage::openWindow(bool openPort) {
    // Tests that run without a board have no simulator to ask, and their window gets an empty port
    // name.
    const QString port = sim ? sim->portPath() : QString();
    window = openPort ? windowOnOpenPort(port) : windowOnPort(port);
    // The window is the context object, so the connection ends with it and a later window does not
    // count replies twice.
    connect(&window->session->link(), &SerialPortManager::callback, window.get(),
            [this](const Reply& reply) { writeReplies += reply.command == CMD_WRITE_EEPROM ? 1 : 0; });
}

// Earlier questions are dropped, so counts start from this call. With a file name every dialog is
// accepted with that name. Without one every dialog is declined, which a file dialog takes as
// cancelled.
void TestParameterPage::answerDialogs(const QString& fileName) {
    questions.clear();
    Dialogs::setResponder([this, fileName](const Dialogs::Request& request) {
        questions.append({request.kind, request.text});
        return Dialogs::Answer{!fileName.isEmpty(), fileName};
    });
}

// Fills the session's image from the board. The bulk write needs this or an import first,
// otherwise it is refused with a dialog and the batches runWriteAll() waits for do not come.
bool TestParameterPage::readParameters() {
    return clickAndWaitForBatches(*window, page().findChild<QPushButton*>("pushButton"));
}

// The backup's read, the write's acknowledgements and its read-back: three batches.
bool TestParameterPage::runWriteAll() {
    return clickAndWaitForBatches(*window, page().findChild<QPushButton*>("pushButton_2"), 3);
}

QStringList TestParameterPage::backups() const {
    // Hidden files are left out, and a folder that does not exist yet gives an empty list, so this
    // works before the first backup.
    const QDir folder(parameterbackup::directory());
    QStringList paths;
    for (const QString& name : folder.entryList(QDir::Files, QDir::Name))
        paths << folder.filePath(name);
    return paths;
}

// Checks the built form against the field map alone, so no board is started and the port stays
// closed. The widget's name is the failure message, which tells the fields of the loop apart.
void TestParameterPage::formFollowsTheMap() {
    openWindow(false);
    for (const Field& field : eeprommap::fields()) {
        QWidget* widget = widgetOf(field);
        QVERIFY2(widget, field.widget);
        auto* label = page().findChild<QLabel*>(QStringLiteral("label_%1").arg(field.widget));
        QVERIFY2(label && label->buddy() == widget, field.widget);
        QCOMPARE(label->text(), windowTr(field.label, nullptr));
        // A missing property reads as an invalid QVariant, whose toInt() is 0. Fields that are not
        // marked as property fields must therefore carry no address or length at all, or zero.
        QCOMPARE(widget->property("addr").toInt(), field.property ? field.offset : 0);
        QCOMPARE(widget->property("len").toInt(), field.property ? field.width : 0);
        if (auto* box = qobject_cast<QComboBox*>(widget))
            QCOMPARE(box->count(), eeprommap::choiceList(field.list).size());
    }
    QDateEdit* date = page().findChild<QDateEdit*>("dateEdit");
    QCOMPARE(date->date(), QDate(2022, 5, 5));
    QCOMPARE(date->minimumDate(), QDate(1980, 1, 1));
    // The stored year has seven bits counted from 1980, so the last year is 1980 + 127 = 2107.
    QCOMPARE(date->maximumDate(), QDate(2107, 12, 31));
    QVERIFY(date->calendarPopup());
    // validate() takes both arguments by non-const reference, so they have to be variables.
    QString entry = QStringLiteral("255");
    int position = 0;
    QCOMPARE(page().findChild<QLineEdit*>("lineEdit_69")->validator()->validate(entry, position),
             QValidator::Acceptable);
    // Six characters and the length byte in front of them fill the seven bytes that the serial
    // number row below expects.
    QCOMPARE(page().findChild<QLineEdit*>("lineEdit_53")->maxLength(), 6);
    // Labels that repeat are named with the parameter they belong to.
    QCOMPARE(ParameterPageView::fieldName(*eeprommap::fieldByWidget("lineEdit_17")),
             QStringLiteral("电芯过压(mV) 延时(S)"));
    QCOMPARE(ParameterPageView::fieldName(*eeprommap::fieldByWidget("lineEdit_25")),
             QStringLiteral("充电过流警告"));
}

void TestParameterPage::readFillsThePageAndWritesNothing() {
    QVERIFY(startBoard());
    openWindow();
    LogCapture log;
    // Made before the click so that the end of the batch cannot slip past it.
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);
    page().findChild<QPushButton*>("pushButton")->click();
    // The replies arrive through the event loop, which has not run since the click, so the count
    // is still at zero of 32 requests.
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("0/32"));
    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作完成"));
    QCOMPARE(window->opMode, int(MODE_PARAM_READ));

    const Image held = board();
    for (const Field& field : eeprommap::fields())
        QCOMPARE(shownText(widgetOf(field)), fieldcodec::displayText(field, held.data()));
    QCOMPARE(log.count("CMD_READ_EEPROM"), 32);
    const int dump = log.lines.indexOf(QStringLiteral("=========0x100~0x11c======"));
    QVERIFY(dump >= 0);
    QCOMPARE(log.lines.at(dump + 1), QString::asprintf("[SCONF1] [0x100] %02x ", held[0x100]));
    // 0x100 to 0x11c is 29 addresses. With one line for each after the heading at dump, the
    // closing rule stands at dump + 30.
    QCOMPARE(log.lines.at(dump + 30), QString(27, QLatin1Char('=')));
    // Filling the page sent nothing back.
    QCOMPARE(writeReplies, 0);
    QCOMPARE(window->session->link().queuedRequests(), 0);
    QCOMPARE(board(), held);
}

// Each row gives an entry and the exact bytes it must leave on the board, numbers with the low
// byte first: 4200 is 0x1068, stored as 68 10. In the packed byte 98 the changed box sits above
// three low bits, so index 3 over the other box's index 2 gives 3 × 8 + 2 = 26, or 0x1a.
void TestParameterPage::confirmedFieldWritesOnlyItsBytes_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("Enter in a u16 field") << "lineEdit"
                                          << "4200" << 128 << QByteArray("\x68\x10");
    // 56000 is 0xdac0, widened to four bytes. The explicit length is needed because a plain
    // literal would end at its first zero byte.
    QTest::newRow("Enter in a property field") << "lineEdit_76"
                                               << "56000" << 12 << QByteArray("\xc0\xda\x00\x00", 4);
    QTest::newRow("Enter in the current offset") << "lineEdit_50"
                                                 << "300" << 184 << QByteArray("\x2c\x01");
    // A length byte of 4, the four characters, then zeros up to the end of the field, so that
    // nothing of a longer old number remains.
    QTest::newRow("Enter in the serial number") << "lineEdit_53"
                                                << "SN12" << 56 << QByteArray("\x04SN12\0\0", 7);
    // The delay sits above two low bits of its byte: 5 × 4 = 20, or 0x14.
    QTest::newRow("Enter in a delay") << "lineEdit_17"
                                      << "5" << 168 << QByteArray("\x14");
    // The template selects index 2 in both boxes of byte 98.
    QTest::newRow("choice of a packed byte") << "comboBox_7"
                                             << "3" << 98 << QByteArray("\x1a");
    QTest::newRow("choice byte") << "comboBox_12"
                                 << "15" << 354 << QByteArray("\x0f");
    // The two bytes form 0x56c7: the low five bits give day 7, the next four month 6, and the
    // upper seven 43, which is 1980 + 43 = 2023.
    QTest::newRow("date") << "dateEdit"
                          << "2023-06-07" << 20 << QByteArray("\xc7\x56");
}

// Starts from the template so that the bytes around the field are known, confirms one entry the
// way a user would, and expects a single write request to follow.
void TestParameterPage::confirmedFieldWritesOnlyItsBytes() {
    QFETCH(QString, widget);
    QFETCH(QString, entry);
    QFETCH(int, offset);
    QFETCH(QByteArray, bytes);
    QVERIFY(startBoard({}, templatePath()));
    openWindow();
    QVERIFY(readParameters());
    const Image before = board();

    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);
    QWidget* target = page().findChild<QWidget*>(widget);
    if (auto* edit = qobject_cast<QLineEdit*>(target)) {
        edit->setText(entry);
        // Setting the text sends nothing by itself. The key press is what confirms the entry and
        // starts the write.
        QTest::keyClick(edit, Qt::Key_Return);
    } else if (auto* box = qobject_cast<QComboBox*>(target)) {
        // QComboBox reports no change when the index stays the same, so a row's entry must differ
        // from what the template selects.
        box->setCurrentIndex(entry.toInt());
    } else {
        qobject_cast<QDateEdit*>(target)->setDate(QDate::fromString(entry, Qt::ISODate));
    }
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("0/1"));
    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作完成"));
    QCOMPARE(window->opMode, int(MODE_WRITE));
    QCOMPARE(writeReplies, 1);

    // The expected image is the old one with just the row's bytes replaced. Comparing the whole of
    // it catches a write that touches a neighbour. The slice is compared first because its failure
    // message is easier to read.
    Image expected = before;
    std::copy(bytes.constBegin(), bytes.constEnd(), expected.begin() + offset);
    QCOMPARE(bytesAt(board(), offset, bytes.size()), bytes);
    QCOMPARE(board(), expected);
}

void TestParameterPage::bulkWriteIsVerifiedAndBackedUp() {
    QVERIFY(startBoard());
    openWindow();
    answerDialogs();
    QVERIFY(readParameters());
    const Image before = board();

    QVERIFY(runWriteAll());
    // The 512 bytes go out in 32 blocks of 16, each acknowledged once.
    QCOMPARE(writeReplies, 32);
    QVERIFY(questions.isEmpty());
    QCOMPARE(board(), before);
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作完成"));
    // The toast may come a little after the last batch has ended, hence the retry.
    QTRY_VERIFY(window->findChild<Toast*>());
    QCOMPARE(window->findChild<Toast*>()->text(), QStringLiteral("写入成功"));

    QCOMPARE(backups().size(), 1);
    QCOMPARE(imageOfFile(backups().first()), before);
    // Every write is backed up.
    QVERIFY(runWriteAll());
    // Two writes in quick succession must get different file names, or the second backup would
    // replace the first and the count would stay at 1.
    QCOMPARE(backups().size(), 2);
}

// After the barrier, the read and the backup's read, request 73 is the eighth write, the block
// at 112: it is acknowledged and not kept.
void TestParameterPage::boardThatKeepsNoBlockIsReported() {
    // Request 1 is the barrier, 2 to 33 the page's read, 34 to 65 the backup's read and 66 to 97
    // the writes. 66 + 7 = 73 is the eighth block, at 7 × 16 = 112. Any request added before the
    // writes shifts this number.
    QVERIFY(startBoard({QStringLiteral("forget-write:n=73")}, templatePath()));
    openWindow();
    answerDialogs();
    QVERIFY(readParameters());
    const QString held = page().findChild<QLineEdit*>("lineEdit_25")->text();
    // The edited field must lie in the block the board forgets, and the value must differ from the
    // held one. Otherwise the read-back would match and nothing would be reported.
    page().findChild<QLineEdit*>("lineEdit_25")->setText(QStringLiteral("12345"));

    QVERIFY(runWriteAll());
    QTRY_COMPARE(questions.size(), 1);
    QCOMPARE(questions.first().kind, Dialogs::Kind::Warning);
    const QStringList lines = questions.first().text.split(QLatin1Char('\n'));
    QCOMPARE(lines, QStringList({QStringLiteral("写入校验失败，板上的参数与写入的不同："),
                                 QStringLiteral("充电过流警告: 12345 → %1").arg(held)}));
    // The read-back also refreshes the page, so it shows what the board really holds and not the
    // value that was typed.
    QCOMPARE(page().findChild<QLineEdit*>("lineEdit_25")->text(), held);
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作失败"));
    QVERIFY(!window->findChild<Toast*>());
}

// The board's parameters must be on the disk before anything replaces them: with the backup's
// disk full, no block is written and the warning says why.
void TestParameterPage::backupOnAFullDiskStopsTheWrite() {
    if (!ScratchMount::isPossible())
        QSKIP("a full disk is a small tmpfs, which only root may mount");
    const QString folder = parameterbackup::directory();
    QVERIFY(QDir().mkpath(folder));
    // The folder must exist before it can serve as mount point. The mount object is destroyed when
    // the function returns, which is before cleanup() removes the folder.
    const ScratchMount disk(folder, QStringLiteral("size=64k"));
    QVERIFY(disk.isMounted());
    QVERIFY(disk.fillUp());
    QVERIFY(startBoard());
    openWindow();
    answerDialogs();
    QVERIFY(readParameters());
    const Image before = board();
    page().findChild<QLineEdit*>("lineEdit_25")->setText(QStringLiteral("12345"));

    // Clicked directly and not through runWriteAll(), which waits for three batches: here the
    // backup fails after its read and the other two do not come.
    page().findChild<QPushButton*>("pushButton_2")->click();
    QTRY_COMPARE_WITH_TIMEOUT(questions.size(), 1, BATCH_TIMEOUT_MS);
    QCOMPARE(questions.first().kind, Dialogs::Kind::Warning);
    // The file name varies, so the text is matched by a pattern. The folder is escaped because a
    // path may hold characters with a meaning in patterns, and arg() with two arguments fills both
    // places in one pass, so a percent sign in the path is left alone.
    const QRegularExpression warning(
        QStringLiteral("^备份文件保存失败\ncannot write %1/eeprom-0x16-[0-9-]+\\.eeprom: %2$")
            .arg(QRegularExpression::escape(folder), QString::fromLocal8Bit(std::strerror(ENOSPC))));
    QVERIFY2(warning.match(questions.first().text).hasMatch(), qPrintable(questions.first().text));
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("操作失败"));
    QCOMPARE(writeReplies, 0);
    QCOMPARE(board(), before);
    QVERIFY(!window->findChild<Toast*>());
    // Hidden files are listed too, so a half-written or temporary backup would show up beside the
    // file that fills the disk.
    QCOMPARE(QDir(folder).entryList(QDir::Files | QDir::Hidden), QStringList{"filler"});
}

void TestParameterPage::bulkWriteRefusedUntilTheImageIsFilled() {
    QVERIFY(startBoard());
    openWindow();
    answerDialogs();
    const Image before = board();
    // A read cycle of the battery page fills part of the image only.
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);
    window->readOnce();
    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));

    page().findChild<QPushButton*>("pushButton_2")->click();
    // No waiting is needed: the refusal is raised during the click itself and the responder
    // answers at once.
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().text, QStringLiteral("请先读取参数或导入参数文件"));
    QCOMPARE(window->session->link().queuedRequests(), 0);
    QCOMPARE(writeReplies, 0);
    QCOMPARE(board(), before);
}

// The board falls silent after the first read: the second read fails and clears the image.
void TestParameterPage::bulkWriteRefusedAfterAFailedBatch() {
    // The barrier and the 32 reads of the first batch are requests 1 to 33, so 34 is the first
    // request of the second read.
    QVERIFY(startBoard({QStringLiteral("silent:n=34")}));
    openWindow();
    answerDialogs();
    QVERIFY(readParameters());
    QSignalSpy failed(&window->session->link(), &SerialPortManager::OpFailEvent);
    page().findChild<QPushButton*>("pushButton")->click();
    QVERIFY(failed.wait(BATCH_TIMEOUT_MS));
    // The cleared image is shown as well, so a zero here tells that the old values did not stay on
    // the page as if they were current.
    QCOMPARE(page().findChild<QLineEdit*>("lineEdit")->text(), QStringLiteral("0"));

    page().findChild<QPushButton*>("pushButton_2")->click();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().text, QStringLiteral("请先读取参数或导入参数文件"));
    QCOMPARE(window->session->link().queuedRequests(), 0);
}

// Runs one window through loading the template, exporting it, a malformed import, a cancelled
// import and a good import. The steps build on each other: the exported file is what the last
// import reads back.
void TestParameterPage::templateExportAndImport() {
    openWindow(false);
    LogCapture log;
    page().findChild<QPushButton*>("pushButtonDefault")->click();
    const Image loaded = imageOfFile(templatePath());
    QCOMPARE(window->session->image().copy(), loaded);
    for (const Field& field : eeprommap::fields())
        QCOMPARE(shownText(widgetOf(field)), fieldcodec::displayText(field, loaded.data()));
    QCOMPARE(log.count(QStringLiteral("=========0x100~0x11c======")), 1);

    const QString exported = work.filePath(QStringLiteral("exported.eeprom"));
    QFile existing(exported);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // The target already holds other content, so the export has to replace all of it and not
    // merely write over its beginning.
    existing.write(QByteArray(3000, 'z'));
    existing.close();
    answerDialogs(exported);
    page().findChild<QPushButton*>("pushButton_3")->click();
    QVERIFY(questions.size() == 1 && questions.first().kind == Dialogs::Kind::SaveFile);
    QCOMPARE(imageOfFile(exported), loaded);
    QVERIFY(log.lines.contains(QStringLiteral("getSaveFileName:  \"%1\"").arg(exported)));

    const QString malformed = work.filePath(QStringLiteral("malformed.eeprom"));
    QFile bad(malformed);
    QVERIFY(bad.open(QIODevice::WriteOnly));
    // The size is right and the content is not, so the refusal must come from checking the content
    // and not the length.
    bad.write(QByteArray(EepromFile::FILE_SIZE, 'x'));
    bad.close();
    // A mark that differs from the loaded value. It must survive the malformed import, and the
    // good import further down must replace it.
    page().findChild<QLineEdit*>("lineEdit")->setText(QStringLiteral("1"));
    answerDialogs(malformed);
    page().findChild<QPushButton*>("pushButton_4")->click();
    // The first question is the file dialog, the second the warning that follows it.
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions.last().text, QStringLiteral("参数文件格式错误"));
    QCOMPARE(page().findChild<QLineEdit*>("lineEdit")->text(), QStringLiteral("1"));
    QCOMPARE(window->session->image().copy(), loaded);

    answerDialogs();
    page().findChild<QPushButton*>("pushButton_4")->click();
    QCOMPARE(questions.size(), 1);
    QCOMPARE(questions.first().kind, Dialogs::Kind::OpenFile);

    answerDialogs(exported);
    page().findChild<QPushButton*>("pushButton_4")->click();
    QCOMPARE(page().findChild<QLineEdit*>("lineEdit")->text(),
             fieldcodec::displayText(*eeprommap::fieldByKey("cell_overvoltage_mv"), loaded.data()));
    // With the port closed the write goes nowhere, but it is not refused.
    questions.clear();
    page().findChild<QPushButton*>("pushButton_2")->click();
    QVERIFY(questions.isEmpty());
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("串口未打开"));
}

void TestParameterPage::exportThatCannotBeWrittenWarns() {
    openWindow(false);
    // The folder in the path does not exist, so opening the file fails with ENOENT, whose system
    // text must reach the user after the file dialog has been answered.
    answerDialogs(work.filePath(QStringLiteral("missing-folder/parameters.eeprom")));
    page().findChild<QPushButton*>("pushButton_3")->click();
    QCOMPARE(questions.size(), 2);
    QCOMPARE(questions.last().kind, Dialogs::Kind::Warning);
    QCOMPARE(questions.last().text,
             QStringLiteral("文件保存失败\n") + QString::fromLocal8Bit(std::strerror(ENOENT)));
}

// Bytes 124 to 127 show on no widget: an import puts them in the image and the bulk write sends
// them as they are.
void TestParameterPage::unshownBytesTravelUnchanged() {
    QVERIFY(startBoard());
    Image file = imageOfFile(templatePath());
    const QByteArray marks("\xde\xad\xbe\xef");
    std::copy(marks.constBegin(), marks.constEnd(), file.begin() + 124);
    const QString path = work.filePath(QStringLiteral("marked.eeprom"));
    QVERIFY(EepromFile::save(path, file.data()));

    openWindow();
    answerDialogs(path);
    // No read comes first: the import alone fills the image, which is enough for the bulk write to
    // be allowed.
    page().findChild<QPushButton*>("pushButton_4")->click();
    QVERIFY(runWriteAll());
    QCOMPARE(bytesAt(board(), 124, 4), marks);
    QCOMPARE(board(), file);
}

// Each row lays bytes over the template that a widget cannot show faithfully or that lie at the
// edge of a type. Building the image again from the widgets would change some of them, so bytes of
// fields without an edit must pass through untouched.
void TestParameterPage::writeWithoutEditsLeavesTheBoardAsItWas_data() {
    QTest::addColumn<QByteArray>("patch");
    QTest::addColumn<int>("offset");
    QTest::newRow("u32 all ones") << QByteArray(4, '\xff') << 108;
    QTest::newRow("u32 top bit") << QByteArray("\0\0\0\x80", 4) << 108;
    QTest::newRow("current offset 300 mA") << QByteArray("\x2c\x01") << 184;
    // As a signed 16-bit number -5 is 0xfffb, stored low byte first.
    QTest::newRow("current offset -5 mA") << QByteArray("\xfb\xff") << 184;
    // The length byte claims 20, more than the six characters the widget accepts.
    QTest::newRow("serial length 20") << QByteArray("\x14SERIAL-NUMBER-OF-20") << 56;
    // In the first byte, 0x17 = 5 × 4 + 3, the two bits below the delay are set. They belong to no
    // delay value and must still come back.
    QTest::newRow("delays with low bits") << QByteArray("\x17\x03\xfe\x01\xff\x02\x07\x0b\xf3", 9) << 164;
    // The length counts bytes, not characters: two UTF-8 characters of two and three bytes make 5.
    QTest::newRow("text not ASCII") << QByteArray("\x05\xc3\xa9\xe4\xb8\xad", 6) << 80;
    // Month and day are both zero, which QDate cannot represent.
    QTest::newRow("date that is no date") << QByteArray("\x00\x00", 2) << 20;
    QTest::newRow("choice bytes beyond their lists") << QByteArray("\xff\xa3") << 98;
}

// Read, then write with no edit: the board's EEPROM file keeps every byte.
void TestParameterPage::writeWithoutEditsLeavesTheBoardAsItWas() {
    QFETCH(QByteArray, patch);
    QFETCH(int, offset);
    Image held = imageOfFile(templatePath());
    std::copy(patch.constBegin(), patch.constEnd(), held.begin() + offset);
    const QString path = work.filePath(QStringLiteral("held.eeprom"));
    QVERIFY(EepromFile::save(path, held.data()));
    QVERIFY(startBoard({}, path));
    openWindow();
    answerDialogs();
    QVERIFY(readParameters());
    QVERIFY(runWriteAll());
    QCOMPARE(board(), held);
    QVERIFY(questions.isEmpty());
}

void TestParameterPage::backupHoldsTheBoardAtTheMomentOfTheWrite_data() {
    QTest::addColumn<bool>("imported");
    QTest::newRow("single-field write since the read") << false;
    QTest::newRow("single-field write, then an import") << true;
}

// The backup is what the board holds when the bulk write starts, not what the page shows.
void TestParameterPage::backupHoldsTheBoardAtTheMomentOfTheWrite() {
    QFETCH(bool, imported);
    QVERIFY(startBoard({}, templatePath()));
    openWindow();
    QVERIFY(readParameters());
    QSignalSpy drained(&window->session->link(), &SerialPortManager::ReadEepromEvent);
    page().findChild<QLineEdit*>("lineEdit")->setText(QStringLiteral("4321"));
    // Changes the board after the page was read, so a backup taken from that earlier read would be
    // out of date.
    QTest::keyClick(page().findChild<QLineEdit*>("lineEdit"), Qt::Key_Return);
    QVERIFY(drained.wait(BATCH_TIMEOUT_MS));
    const Image atWrite = board();
    Image file = atWrite;
    // Byte 124 shows on no widget, so the imported file differs from the board in a place the page
    // cannot reveal.
    file[124] = 0x42;
    const QString path = work.filePath(QStringLiteral("import.eeprom"));
    QVERIFY(EepromFile::save(path, file.data()));
    answerDialogs(path);
    if (imported)
        page().findChild<QPushButton*>("pushButton_4")->click();

    QVERIFY(runWriteAll());
    QCOMPARE(backups().size(), 1);
    // In the import row the session's image already holds the changed byte at this point. The
    // backup must lack it, which proves that it was read from the board.
    QCOMPARE(imageOfFile(backups().first()), atWrite);
    QCOMPARE(board(), imported ? file : atWrite);
}

// At the window's default size every line edit shows the widest text its field can hold.
void TestParameterPage::lineEditsShowTheirLongestText() {
    openWindow(false);
    window->show();
    // The widths measured below are final once the window has been laid out and shown.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QCOMPARE(window->size(), QSize(1050, 674));
    // The date editor's own measure of a whole date.
    QVERIFY(page().findChild<QDateEdit*>("dateEdit")->width() >=
            page().findChild<QDateEdit*>("dateEdit")->sizeHint().width());
    for (const Field& field : eeprommap::fields()) {
        auto* edit = qobject_cast<QLineEdit*>(widgetOf(field));
        if (!edit)
            continue;
        QString longest = QString(field.textArea(), QLatin1Char('W'));
        if (field.format != eeprommap::Format::Text) {
            const fieldcodec::Range range = fieldcodec::entryRange(field);
            // A negative lowest value is taken because its minus sign needs room as well: -32768
            // is wider than 32767.
            longest = QString::number(range.lowest < 0 ? range.lowest : range.highest);
        }
        // In a proportional font digits may differ in width. Replacing each by 8, a wide one,
        // covers every number of the same length.
        for (QChar& c : longest) {
            if (c.isDigit())
                c = QLatin1Char('8');
        }
        QStyleOptionFrame option;
        option.initFrom(edit);
        // initFrom() does not set the frame width, and without it the style would compute the
        // contents rectangle for an edit without a frame.
        option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
        const QRect contents = edit->style()
                                   ->subElementRect(QStyle::SE_LineEditContents, &option, edit)
                                   .marginsRemoved(edit->textMargins());
        // The line edit keeps 2 pixels on each side of its text.
        QVERIFY2(edit->fontMetrics().horizontalAdvance(longest) <= contents.width() - 4,
                 qPrintable(
                     QStringLiteral("%1: \"%2\" in %3 px").arg(field.widget, longest).arg(contents.width())));
    }
}

// Enter in a field of pages 1 to 3 presses no button: no dialog, no request.
void TestParameterPage::enterInAFieldPressesNoButton() {
    QVERIFY(startBoard());
    openWindow();
    answerDialogs();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QSignalSpy sent(&window->session->link(), &SerialPortManager::SendDataEvent);
    for (QWidget* pageWidget : {window->ui->page1, window->ui->page2, window->ui->page3}) {
        for (QLineEdit* edit : pageWidget->findChildren<QLineEdit*>()) {
            // The date editor takes Enter itself; Enter in a text field writes that field, empty or not.
            const Field* field = eeprommap::fieldByWidget(edit->objectName());
            // An editable spin box or date editor holds a QLineEdit as its child, which
            // findChildren() returns too. The field is null for edits that the map does not know,
            // so it is tested before its format is read.
            if (qobject_cast<QAbstractSpinBox*>(edit->parentWidget()) ||
                (field && field->format == eeprommap::Format::Text))
                continue;
            // An empty number is no valid entry, so Enter must write nothing, and any request seen
            // afterwards would come from a button.
            edit->clear();
            QTest::keyClick(edit, Qt::Key_Return);
            // Return and the keypad's Enter are different key codes in Qt, and a default button
            // reacts to both.
            QTest::keyClick(edit, Qt::Key_Enter);
        }
    }
    // The message may be evaluated even when the check holds, and first() must not be called on an
    // empty list, hence the guard inside it.
    QVERIFY2(questions.isEmpty(), questions.isEmpty() ? "" : qPrintable(questions.first().text));
    QCOMPARE(sent.count(), 0);
    QCOMPARE(window->session->link().queuedRequests(), 0);
}

// The widgets need a QApplication, which this main function creates. The moc file is included
// below because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_MAIN(TestParameterPage)
#include "tst_parameter_page.moc"
