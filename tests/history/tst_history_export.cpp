// "导出文档" of the real main window: the workbook is read back with openpyxl and compared with the
// history it was written from.

#include "app/uidemo01.h"
#include "history/history_columns.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "history/workbook_export.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "support/board_window.h"
#include "support/log_capture.h"
#include "support/sim_process.h"
#include "widgets/dialogs.h"
#include "workbook_contents.h"

#include <QProgressBar>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>
#include <unistd.h>

namespace hc = historycolumns;

namespace {

// Upper limit for one wait in milliseconds, here two minutes; a wait ends as soon as the signal
// arrives.
constexpr int EXPORT_TIMEOUT_MS = 120000;

// The texts of a read cycle that got every reply, as the decoders write them.
QStringList fullRowTexts(int number) {
    // The order is that of the columns, which count from 1: the text at index i belongs to column
    // i + 1. The two empty texts are the warning columns, which stay empty when there is nothing
    // to warn of.
    QStringList texts{QString::number(number),
                      "10:00:00",
                      "52.800V",
                      "-1.500A",
                      "87%",
                      "87000mAh",
                      "100000mAh",
                      "12",
                      "放电",
                      "放电FET",
                      "充电FET",
                      "",
                      "",
                      "关闭",
                      "开启"};
    for (int i = 0; i < hc::TEMPERATURE_COLUMNS; ++i)
        texts << QString("%1℃").arg(20 + i);
    // Each cell gets its own voltage, 3.300V, 3.301V and so on, so a text that lands in a
    // neighbouring column shows up in the comparison.
    for (int i = 0; i < hc::CELL_COLUMNS; ++i)
        texts << QString("3.%1V").arg(300 + i);
    return texts;
}

// Hidden entries count too, so a temporary file left beside the workbook would be noticed.
QStringList folderEntries(const QString& path) {
    return QDir(path).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
}

} // namespace

class HistoryExport : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void workbookHoldsHeadersAndRows_data();
    void workbookHoldsHeadersAndRows();
    void textsStayTextsAndTheFileOpens_data();
    void textsStayTextsAndTheFileOpens();
    void emptyHistoryGivesTheHeaderRowOnly();
    void exportingTwiceReplacesTheFile();
    void unwritableTargetWarnsAndLeavesNoFile_data();
    void unwritableTargetWarnsAndLeavesNoFile();
    void cancelledDialogWritesNothing();
    void windowKeepsReadingWhileExporting();
    void closingTheWindowMidExportFinishesTheFile();

private:
    void addRow(const QStringList& texts);
    void fillRows(int count);
    // Clicks "导出文档", answering the save dialog with `path` (or cancelling it for an empty one).
    void clickExport(const QString& path);
    bool exportTo(const QString& path);
    QPushButton* exportButton() { return window->historyPage->findChild<QPushButton*>("pushButton_16"); }
    QProgressBar* exportProgress() { return window->historyPage->findChild<QProgressBar*>("progressBar_2"); }

    std::unique_ptr<UIDemo01> window;
    std::unique_ptr<QTemporaryDir> folder;
    // Dialog requests in the order they came: the save dialog first, then a warning if the export
    // fails.
    QList<Dialogs::Request> asked;
};

// A failure here keeps Qt Test from running the tests, which could not read a workbook back.
void HistoryExport::initTestCase() {
    QVERIFY2(QFileInfo(KELVANE_TEST_PYTHON).isExecutable(), "python3 with openpyxl: scripts/install-deps.sh");
}

// Each test starts with an empty folder, an empty list of requests and a new window; the folder of
// the test before is deleted when its object is replaced.
void HistoryExport::init() {
    folder = std::make_unique<QTemporaryDir>();
    QVERIFY(folder->isValid());
    asked.clear();
    window = windowOnPort(QString());
}

// The window goes first, while the responder is still set, so a dialog raised during its
// destruction would still be answered.
void HistoryExport::cleanup() {
    window.reset();
    Dialogs::setResponder({});
}

// The texts replace the number and time that the model gives a new row, so the rows do not depend
// on the clock. Columns count from 1, the list from 0.
void HistoryExport::addRow(const QStringList& texts) {
    window->records->addRow();
    for (int column = 1; column <= texts.size(); ++column)
        window->records->setRecordCell(column, texts.at(column - 1));
}

// The number is taken before the row is added, so a later call goes on counting: after three rows,
// fillRows(1) adds number 4.
void HistoryExport::fillRows(int count) {
    for (int row = 0; row < count; ++row)
        addRow(fullRowTexts(window->records->recordCount() + 1));
}

// The responder stays set after the click and holds its own copy of the path, because a failed
// export may raise its warning only after this method has returned. It answers and records that
// warning as well.
void HistoryExport::clickExport(const QString& path) {
    Dialogs::setResponder([this, path](const Dialogs::Request& request) {
        asked << request;
        return Dialogs::Answer{!path.isEmpty(), path};
    });
    exportButton()->click();
}

// True means that the export ended, not that it succeeded: a failed one emits finished too. The
// spy is connected before the click so that it sees the signal however soon it comes.
bool HistoryExport::exportTo(const QString& path) {
    auto* running = window->historyPage->findChild<WorkbookExport*>();
    QSignalSpy finished(running, &WorkbookExport::finished);
    clickExport(path);
    return finished.wait(EXPORT_TIMEOUT_MS);
}

void HistoryExport::workbookHoldsHeadersAndRows_data() {
    QTest::addColumn<bool>("english");
    QTest::newRow("Chinese") << false;
    QTest::newRow("English") << true;
}

void HistoryExport::workbookHoldsHeadersAndRows() {
    QFETCH(bool, english);
    const QStringList full = fullRowTexts(1);
    addRow(full);
    window->records->addRow(QTime(10, 0, 3)); // a cycle whose replies never came
    QStringList partial = fullRowTexts(3);
    // Clears everything from the pack voltage up to the last column before the cells. The cell
    // texts after this gap must stay in their own columns in the workbook.
    for (int column = hc::PACK_VOLTAGE; column < hc::FIRST_CELL; ++column)
        partial[column - 1].clear();
    addRow(partial);
    // Switched after the rows are in place: the headers must follow the language, while the texts
    // already recorded stay as they are.
    if (english)
        window->switchLanguage();
    QCOMPARE(window->isEnglish(), english);
    const QString path = folder->filePath("report.xlsx");
    LogCapture log;

    QVERIFY(exportTo(path));

    // The save dialog is the single request; a failed export would have added a warning.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Dialogs::Kind::SaveFile);
    QCOMPARE(asked[0].title, QString("excel files"));
    QCOMPARE(asked[0].text, QString("*.xlsx"));
    QVERIFY2(log.lines.contains("getSaveFileName: " + path), qPrintable(log.lines.join('\n')));
    const WorkbookContents book = WorkbookContents::read(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 4);
    QCOMPARE(book.rows[0], hc::headerLabels());
    QCOMPARE(book.rows[0].first(), QString(english ? "No." : "序号"));
    QCOMPARE(book.rows[0].last(), QString(english ? "Cell32" : "电池32"));
    QCOMPARE(book.rows[1], full);
    // The row without replies comes back with two texts, since the empty cells after the time are
    // not read back.
    QCOMPARE(book.rows[2], (QStringList{"2", "10:00:03"}));
    QCOMPARE(book.rows[3], partial);
    QCOMPARE(book.sheets, QStringList{"Sheet1"});
    // Texts such as 12 and 52.800V are stored as strings like the rest, so no cell is turned into
    // a number.
    QCOMPARE(book.types, QStringList{"s"});
    QCOMPARE(book.numberFormats, QStringList{"General"});
    QCOMPARE(book.widths, QStringList());
    // Progress counts the records without the header row: three here, although the sheet has four
    // rows.
    QCOMPARE(exportProgress()->maximum(), 3);
    QCOMPARE(exportProgress()->value(), 3);
    QCOMPARE(exportProgress()->format(), QString("3/3"));
    QVERIFY(exportButton()->isEnabled());
    QCOMPARE(folderEntries(folder->path()), QStringList{"report.xlsx"});
}

void HistoryExport::textsStayTextsAndTheFileOpens_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("readBack");
    QTest::newRow("formula") << "=SUM(A1:A2)"
                             << "=SUM(A1:A2)";
    // As a number this would lose its leading zeros.
    QTest::newRow("number") << "0012"
                            << "0012";
    QTest::newRow("markup") << "<b>&amp;\"'"
                            << "<b>&amp;\"'";
    QTest::newRow("tab and line feed") << "a\tb\nc"
                                       << "a\tb\nc";
    QTest::newRow("leading blank") << " 3.312V"
                                   << " 3.312V";
    QTest::newRow("control character") << QString("a%1b").arg(QChar(0x01)) << "a\uFFFDb";
    // NUL goes in through arg() because it would end the string literal.
    QTest::newRow("NUL") << QString("a%1b").arg(QChar(0)) << "a\uFFFDb";
    QTest::newRow("escape") << QString("%1[0m").arg(QChar(0x1B)) << "\uFFFD[0m";
    QTest::newRow("non-characters") << QString("%1x%2").arg(QChar(0xFFFE)).arg(QChar(0xFFFF))
                                    << "\uFFFDx\uFFFD";
    // This character takes two UTF-16 units in a QString. They must be kept as a pair and not be
    // replaced one by one as invalid characters.
    QTest::newRow("beyond the basic plane") << "电池\U0001F50B"
                                            << "电池\U0001F50B";
}

void HistoryExport::textsStayTextsAndTheFileOpens() {
    QFETCH(QString, text);
    QFETCH(QString, readBack);
    QStringList texts = fullRowTexts(1);
    texts[hc::STATE - 1] = text;
    addRow(texts);
    const QString path = folder->filePath("report.xlsx");

    QVERIFY(exportTo(path));

    const WorkbookContents book = WorkbookContents::read(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 2);
    // The row that was written now serves as the expected one, with just the tested column
    // changed.
    texts[hc::STATE - 1] = readBack;
    QCOMPARE(book.rows[1], texts);
    QCOMPARE(book.types, QStringList{"s"});
}

void HistoryExport::emptyHistoryGivesTheHeaderRowOnly() {
    const QString path = folder->filePath("report.xlsx");
    QVERIFY(exportTo(path));
    const WorkbookContents book = WorkbookContents::read(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows, QVector<QStringList>{hc::headerLabels()});
    // With no records the maximum is 0; the header row does not count as progress.
    QCOMPARE(exportProgress()->maximum(), 0);
}

void HistoryExport::exportingTwiceReplacesTheFile() {
    fillRows(3);
    const QString path = folder->filePath("report.xlsx");
    QVERIFY(exportTo(path));
    // Narrows the permissions of the first file, so that the check below can tell whether the
    // second export kept them.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner);
    window->switchLanguage();
    fillRows(1);

    QVERIFY(exportTo(path));

    const WorkbookContents book = WorkbookContents::read(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // The header, the three earlier rows and the new one. The English header shows that the file
    // was written anew and not extended.
    QCOMPARE(book.rows.size(), 5);
    QCOMPARE(book.rows[0].first(), QString("No."));
    QCOMPARE(book.rows[4], fullRowTexts(4));
    // Qt reports the rights of the owner and those of the current user apart; the test owns the
    // file, so both pairs are set.
    QCOMPARE(QFile::permissions(path),
             QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QCOMPARE(folderEntries(folder->path()), QStringList{"report.xlsx"});
}

void HistoryExport::unwritableTargetWarnsAndLeavesNoFile_data() {
    QTest::addColumn<QString>("relativePath");
    QTest::addColumn<bool>("needsNonRoot");
    QTest::newRow("missing folder") << "missing/report.xlsx" << false;
    QTest::newRow("a file where the folder should be") << "plain/report.xlsx" << false;
    // Here the target path itself is a folder, so its parent can be written to but the file cannot
    // take that name.
    QTest::newRow("an existing folder of that name") << "taken" << false;
    QTest::newRow("folder without write permission") << "locked/report.xlsx" << true;
}

void HistoryExport::unwritableTargetWarnsAndLeavesNoFile() {
    QFETCH(QString, relativePath);
    QFETCH(bool, needsNonRoot);
    // Permissions do not stop root, so the locked folder would accept the file.
    if (needsNonRoot && ::geteuid() == 0)
        QSKIP("root writes into any folder");
    QFile plain(folder->filePath("plain"));
    QVERIFY(plain.open(QIODevice::WriteOnly));
    plain.close();
    QDir(folder->path()).mkdir("taken");
    QDir(folder->path()).mkdir("locked");
    QFile::setPermissions(folder->filePath("locked"), QFile::ReadOwner | QFile::ExeOwner);
    // Taken after the set-up, so that a difference later can only come from the export.
    const QStringList before = folderEntries(folder->path());
    fillRows(2);

    // This waits for the end of the export; that it failed shows in the warning checked next.
    QVERIFY(exportTo(folder->filePath(relativePath)));

    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].kind, Dialogs::Kind::Warning);
    QCOMPARE(asked[1].title, QString());
    QCOMPARE(asked[1].text, QString("文件保存失败"));
    QCOMPARE(folderEntries(folder->path()), before);
    QCOMPARE(folderEntries(folder->filePath("taken")), QStringList());
    QCOMPARE(folderEntries(folder->filePath("locked")), QStringList());
    QVERIFY(exportButton()->isEnabled());
}

// Uses clickExport and not exportTo, since a cancelled dialog starts no export and there would be
// no finished signal to wait for.
void HistoryExport::cancelledDialogWritesNothing() {
    fillRows(2);
    const QString formatBefore = exportProgress()->format();
    clickExport(QString());
    QCOMPARE(asked.size(), 1);
    QVERIFY(exportButton()->isEnabled());
    QCOMPARE(exportProgress()->format(), formatBefore);
    QCOMPARE(folderEntries(folder->path()), QStringList());
    // An empty path must not lead to a report in the working directory either.
    QCOMPARE(folderEntries(QDir::currentPath()).filter("report"), QStringList());
}

void HistoryExport::windowKeepsReadingWhileExporting() {
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // Replaces the window made by init, so the WorkbookExport has to be looked up afterwards: the
    // old one went with its window.
    window = windowOnOpenPort(sim.portPath());
    // Enough rows for the export to be still under way when the click returns, which the disabled
    // button confirms.
    fillRows(2000);
    auto* running = window->historyPage->findChild<WorkbookExport*>();
    QSignalSpy finished(running, &WorkbookExport::finished);
    const QString path = folder->filePath("report.xlsx");

    clickExport(path);
    QVERIFY(!exportButton()->isEnabled());
    QVERIFY(singleRead(*window));
    // The export may have ended during the read. wait() sees only signals that come after it is
    // called, so the count is checked first.
    QVERIFY(finished.count() > 0 || finished.wait(EXPORT_TIMEOUT_MS));
    QCOMPARE(finished.first().first().toBool(), true);
    // The 2000 filled rows and the one read during the export.
    QCOMPARE(window->records->recordCount(), 2001);
    QCOMPARE(window->records->recordText(2000, hc::NUMBER), QString("2001"));
    QVERIFY(!window->records->recordText(2000, hc::FIRST_CELL).isEmpty());
    const WorkbookContents book = WorkbookContents::read(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // The header and the 2000 rows that existed at the click. The row read meanwhile is in the
    // history but not in the workbook.
    QCOMPARE(book.rows.size(), 2001);
    QCOMPARE(book.rows.last(), fullRowTexts(2000));
}

// The target already holds bytes that are no workbook, so reading it back without an error shows
// that it was replaced as a whole.
void HistoryExport::closingTheWindowMidExportFinishesTheFile() {
    const QString path = folder->filePath("report.xlsx");
    QFile earlier(path);
    QVERIFY(earlier.open(QIODevice::WriteOnly));
    earlier.write("an earlier export");
    earlier.close();
    fillRows(3000);

    clickExport(path);
    QVERIFY(!exportButton()->isEnabled());
    window->close();
    // Nothing waits after this line: by the time the window is destroyed the complete file must be
    // in place, with no temporary file beside it.
    window.reset();

    QCOMPARE(folderEntries(folder->path()), QStringList{"report.xlsx"});
    const WorkbookContents book = WorkbookContents::read(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.rows.size(), 3001);
    QCOMPARE(book.rows.last(), fullRowTexts(3000));
}

QTEST_MAIN(HistoryExport)
#include "tst_history_export.moc"
