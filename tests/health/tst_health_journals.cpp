// kelvane-cli health on history journals and read --csv files: the texts read back into numbers,
// journals across midnight and over days, a journal split across two files, a file without a date.

#include "health/pack_health.h"
#include "history/csv_line.h"
#include "history/history_columns.h"
#include "history/history_journal.h"
#include "monitor/value_text.h"
#include "support/cli_process.h"
#include "support/history_row_texts.h"
#include "support/simulated_cycles.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

namespace hc = historycolumns;

namespace {

const QByteArray BYTE_ORDER_MARK("\xEF\xBB\xBF");
constexpr int POLL_S = 3;

// One read cycle of a recording: when it started and what it brought.
struct Row {
    QDateTime started;
    packhealth::PackReading reading;
};

// A journal as the window writes it: byte order mark, header row, the 53 texts of every row.
void writeJournal(const QString& path, const QVector<Row>& rows) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QStringList header = hc::headerLabels();
    while (header.size() < hc::TEXTS_PER_ROW)
        header << QString();
    file.write(BYTE_ORDER_MARK + csvLine(header));
    for (int k = 0; k < rows.size(); ++k)
        file.write(csvLine(historyRowTexts(rows[k].reading, k + 1, rows[k].started.time())));
}

// A file as kelvane-cli read --csv writes it: header row and the first 51 texts of every row.
void writeCycleRecord(const QString& path, const QVector<Row>& rows) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(csvLine(hc::headerLabels()));
    for (int k = 0; k < rows.size(); ++k)
        file.write(csvLine(
            historyRowTexts(rows[k].reading, k + 1, rows[k].started.time()).mid(0, hc::SHOWN_COLUMNS)));
}

// A charger's constant current into a 16-cell pack, read every `pollS` seconds.
QVector<Row> chargingRows(const QDateTime& start, int count, int pollS, int32_t currentMa) {
    QVector<Row> rows;
    for (int k = 0; k < count; ++k) {
        packhealth::PackReading reading;
        reading.currentMa = currentMa;
        reading.packMv = 53000;
        reading.cellCount = 16;
        reading.cellMv.fill(0);
        std::fill_n(reading.cellMv.begin(), 16, uint16_t(3312));
        reading.soc = 50;
        reading.designCapacityMah = 100000;
        rows.append({start.addSecs(qint64(k) * pollS), reading});
    }
    return rows;
}

// The simulated pack under 10 A load steps with a weak cell 7, read every 3 s.
QVector<Row> simulatedRows(const QDateTime& start, int count) {
    SimulatedCycles cycles(11, POLL_S * 1000);
    cycles.pack().setCellResistance(6, 3.0);
    cycles.pack().setLoadSteps(10000);
    QVector<Row> rows;
    for (int k = 0; k < count; ++k)
        rows.append({start.addSecs(qint64(k) * POLL_S), cycles.next()});
    return rows;
}

QString journalPath(const QTemporaryDir& dir, const QDateTime& start) {
    return dir.filePath(HistoryJournal::fileNameFor(start));
}

QJsonObject healthJson(const QStringList& files) {
    const CliRun run = runCli(QStringList{"health", "--json"} + files);
    if (run.exitCode != 0)
        qWarning().noquote() << run.err;
    return QJsonDocument::fromJson(run.out.toUtf8()).object();
}

} // namespace

class HealthJournalsTest : public QObject {
    Q_OBJECT
private slots:
    void valueTextsReadBack_data();
    void valueTextsReadBack();
    void journalPastMidnight_data();
    void journalPastMidnight();
    void splitJournalGivesTheSameFigures_data();
    void splitJournalGivesTheSameFigures();
    void fileWithoutDateContinuesNothing();
    void textReportNamesEveryCell();
    void unreadableFileIsSaid();
};

void HealthJournalsTest::valueTextsReadBack_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("kind");     // 0 volts, 1 amps, 2 percent, 3 mAh, 4 degrees
    QTest::addColumn<qint64>("value"); // -1 for none
    QTest::newRow("cell") << QByteArray("3.312V") << 0 << qint64(3312);
    QTest::newRow("pack") << QByteArray("53.000V") << 0 << qint64(53000);
    QTest::newRow("no cell") << QByteArray("0.000V") << 0 << qint64(0);
    QTest::newRow("discharge") << QByteArray("-1.500A") << 1 << qint64(-1500);
    QTest::newRow("one mA out") << QByteArray("-0.001A") << 1 << qint64(-1);
    QTest::newRow("charge") << QByteArray("120.250A") << 1 << qint64(120250);
    QTest::newRow("SOC") << QByteArray("87%") << 2 << qint64(87);
    QTest::newRow("capacity") << QByteArray("100000mAh") << 3 << qint64(100000);
    QTest::newRow("frost") << QByteArray("-5℃") << 4 << qint64(-5);
    QTest::newRow("two decimals") << QByteArray("3.31V") << 0 << qint64(-1);
    QTest::newRow("no unit") << QByteArray("3.312") << 0 << qint64(-1);
    QTest::newRow("other unit") << QByteArray("3.312mV") << 0 << qint64(-1);
    QTest::newRow("empty") << QByteArray() << 1 << qint64(-1);
    QTest::newRow("header") << QByteArray("电流") << 1 << qint64(-1);
    QTest::newRow("negative SOC") << QByteArray("-5%") << 2 << qint64(-1);
}

void HealthJournalsTest::valueTextsReadBack() {
    QFETCH(QByteArray, text);
    QFETCH(int, kind);
    QFETCH(qint64, value);
    const std::string_view view(text.constData(), size_t(text.size()));
    const std::optional<int64_t> read[] = {valuetext::millivoltsIn(view), valuetext::milliampsIn(view),
                                           valuetext::percentIn(view), valuetext::milliampHoursIn(view),
                                           valuetext::celsiusIn(view)};
    QCOMPARE(read[kind].value_or(-1), value);
}

void HealthJournalsTest::journalPastMidnight_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("pollS");
    QTest::newRow("40 minutes across midnight") << QDateTime({2024, 12, 31}, {23, 50, 0}) << 800 << 3;
    QTest::newRow("three days") << QDateTime({2025, 3, 1}, {8, 0, 0}) << 3 * 24 * 180 << 20;
    QTest::newRow("started in the last second of the day")
        << QDateTime({2025, 3, 1}, {23, 59, 59}) << 100 << 3;
}

// 10 A in, read at an even pace: what came in is 10 A over the time from the first row to the last.
void HealthJournalsTest::journalPastMidnight() {
    QFETCH(QDateTime, start);
    QFETCH(int, rows);
    QFETCH(int, pollS);
    QTemporaryDir dir;
    const QString path = journalPath(dir, start);
    writeJournal(path, chargingRows(start.addSecs(1), rows, pollS, 10000));
    const QJsonObject figures = healthJson({path});
    const double hours = double(rows - 1) * pollS / 3600;
    QCOMPARE(figures["readings"].toInt(), rows);
    QCOMPARE(figures["chargedAh"].toDouble(), std::round(10 * hours * 1000) / 1000);
    QCOMPARE(figures["dischargedAh"].toDouble(), 0.0);
}

void HealthJournalsTest::splitJournalGivesTheSameFigures_data() {
    QTest::addColumn<QDateTime>("start");
    QTest::addColumn<int>("splitRow");
    QTest::newRow("mid-morning") << QDateTime({2025, 1, 15}, {10, 0, 0}) << 250;
    // The second journal begins at 23:59:59, its first row at 00:00:00 of the next day.
    QTest::newRow("second journal begun a second before midnight")
        << QDateTime({2025, 1, 15}, {23, 40, 0}) << 400;
}

// One run's journal, and the same rows in two journals, the second begun a second before its first
// row, as the first ends.
void HealthJournalsTest::splitJournalGivesTheSameFigures() {
    QFETCH(QDateTime, start);
    QFETCH(int, splitRow);
    const QVector<Row> rows = simulatedRows(start, 600);
    const QDateTime secondStart = rows[splitRow].started.addSecs(-1);
    QTemporaryDir whole;
    writeJournal(journalPath(whole, start), rows);
    QTemporaryDir split;
    writeJournal(journalPath(split, start), rows.mid(0, splitRow));
    writeJournal(journalPath(split, secondStart), rows.mid(splitRow));

    const QJsonObject one = healthJson({journalPath(whole, start)});
    const QJsonObject two = healthJson({journalPath(split, start), journalPath(split, secondStart)});
    QCOMPARE(one["readings"].toInt(), 600);
    QVERIFY(one["cells"].toArray().at(6).toObject()["resistanceMohm"].isDouble());
    QCOMPARE(one["weakestCell"].toInt(), 7);
    QCOMPARE(two, one);
}

// Two read --csv files of constant charging, the second an hour after the first: each is counted,
// the hour between them is not, and neither is bridged to the other.
void HealthJournalsTest::fileWithoutDateContinuesNothing() {
    QTemporaryDir dir;
    const QDateTime start({2025, 1, 15}, {10, 0, 0});
    writeCycleRecord(dir.filePath("first.csv"), chargingRows(start, 101, POLL_S, 20000));
    writeCycleRecord(dir.filePath("second.csv"), chargingRows(start.addSecs(3600), 101, POLL_S, 20000));
    const QJsonObject figures = healthJson({dir.filePath("first.csv"), dir.filePath("second.csv")});
    QCOMPARE(figures["readings"].toInt(), 202);
    QCOMPARE(figures["chargedAh"].toDouble(), std::round(2 * 20.0 * 300 / 3600 * 1000) / 1000);
    QCOMPARE(figures["cells"].toArray().size(), 16);
}

void HealthJournalsTest::textReportNamesEveryCell() {
    QTemporaryDir dir;
    const QDateTime start({2025, 1, 15}, {10, 0, 0});
    writeJournal(journalPath(dir, start), simulatedRows(start, 40));
    const CliRun run = runCli({"health", journalPath(dir, start)});
    QCOMPARE(run.exitCode, 0);
    QVERIFY2(run.out.contains("cell  7: not enough current swing yet"), qPrintable(run.out));
    QVERIFY(run.out.contains("cell 16: "));
    QVERIFY(!run.out.contains("cell 17"));
    QVERIFY(run.out.contains("readings: 40"));
}

void HealthJournalsTest::unreadableFileIsSaid() {
    QTemporaryDir dir;
    const CliRun missing = runCli({"health", dir.filePath("none.csv")});
    QCOMPARE(missing.exitCode, 1);
    QVERIFY(missing.err.contains("none.csv: no such file"));
    const CliRun folder = runCli({"health", dir.path()});
    QCOMPARE(folder.exitCode, 1);
    QVERIFY(folder.err.contains("is a directory"));
    QCOMPARE(runCli({"health"}).exitCode, 2);
}

QTEST_GUILESS_MAIN(HealthJournalsTest)
#include "tst_health_journals.moc"
