// The reading taken from a read cycle's live values (as a bridge, which keeps no history, takes it)
// against the one the window's history row of the same cycle gives: the same health either way.

#include "health/health_json.h"
#include "health/history_rows.h"
#include "health/live_reading.h"
#include "history/record_model.h"
#include "link/serial_port_manager.h"
#include "monitor/record_cells.h"
#include "session/board_session.h"
#include "session/read_cycle_job.h"
#include "sim/loopback_transport.h"
#include "support/loopback_link.h"

#include <QtTest>

namespace {

constexpr int CYCLES = 250;
constexpr int POLL_MS = 3000;

// The rows' clock starts at the start of 1970-01-01, where the live readings' times count from.
const QDateTime CLOCK_START(QDate(1970, 1, 1), QTime(0, 0));

packhealth::RowTexts rowTextsOf(const QStringList& texts, QVector<QByteArray>& utf8) {
    packhealth::RowTexts row;
    row.count = texts.size();
    utf8.clear();
    for (const QString& text : texts)
        utf8.append(text.toUtf8());
    for (int k = 0; k < row.count; ++k)
        row.texts[k] = std::string_view(utf8[k].constData(), size_t(utf8[k].size()));
    return row;
}

} // namespace

class LiveReadingTest : public QObject {
    Q_OBJECT
private slots:
    void liveValuesGiveWhatTheHistoryRowGives();
};

void LiveReadingTest::liveValuesGiveWhatTheHistoryRowGives() {
    LoopbackSession loop;
    QVERIFY(loop.isReady());
    BoardModel& board = loop.board().model();
    board.setCellResistance(6, 3.0);
    board.setLoadSteps(20000);
    HistoryRecordModel records;
    connect(&loop.link(), &SerialPortManager::callback, &records, [&records](const Reply& reply) {
        for (const recordcells::RecordCell& cell : recordcells::ofReply(reply))
            records.setRecordCell(cell.column, cell.text);
    });

    packhealth::PackHealth fromRows;
    packhealth::HistoryRowFeed feed(fromRows);
    feed.beginRecording(CLOCK_START);
    packhealth::PackHealth fromLiveValues;
    QVector<QByteArray> utf8;
    for (int k = 1; k <= CYCLES; ++k) {
        board.advance(POLL_MS);
        const int64_t timeMs = int64_t{k} * POLL_MS;
        records.addRow(CLOCK_START.addMSecs(timeMs));
        ReadCycleJob cycle;
        QVERIFY(loop.run(cycle).ok());
        QVERIFY(feed.add(rowTextsOf(records.rowTexts(k - 1), utf8)));
        fromLiveValues.add(packhealth::liveReading(cycle.snapshot(), loop.session.image().bytes(), timeMs));
    }
    const packhealth::HealthReport report = fromLiveValues.report();
    QCOMPARE(report.readings, CYCLES);
    QCOMPARE(int(report.cells.size()), 16);
    QVERIFY(report.energy.chargedWh > 0 && report.energy.dischargedWh > 0);
    QVERIFY(report.hasResistance());
    QCOMPARE(packhealth::reportJson(report), packhealth::reportJson(fromRows.report()));
}

QTEST_GUILESS_MAIN(LiveReadingTest)
#include "tst_live_reading.moc"
