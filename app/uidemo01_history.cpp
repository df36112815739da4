#include "app/uidemo01.h"

#include "health/health_tracker.h"
#include "history/history_journal.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "session/board_session.h"
#include "widgets/toast.h"

#include <QDebug>

namespace {
constexpr int JOURNAL_TOAST_WIDTH = 320;
// Divisor from millivolts and milliamps to volts and amperes: 53200 mV is recorded as 53.2.
constexpr float MILLI = 1000.0f;
} // namespace

void UIDemo01::recordPackTrend(const livedata::PackState& state) {
    records->setTrendValue(TrendQuantity::PackVoltage, float(state.packMillivolts) / MILLI);
    records->setTrendValue(TrendQuantity::Current, float(state.currentMilliamps) / MILLI);
    records->setTrendValue(TrendQuantity::Soc, state.soc);
}

void UIDemo01::recordCellTrend(const cellsummary::Summary& summary, int cellCount) {
    // With no cells there is no highest or lowest value to record.
    if (cellCount == 0)
        return;
    records->setTrendValue(TrendQuantity::HighestCell, float(summary.highest) / MILLI);
    records->setTrendValue(TrendQuantity::LowestCell, float(summary.lowest) / MILLI);
}

// A row is complete when its batch has drained or failed, or when the next read cycle begins.
void UIDemo01::startHistoryJournal() {
    if (!HistoryJournal::enabledInSettings())
        return;
    const QString folder = HistoryJournal::defaultFolder();
    const QDateTime now = QDateTime::currentDateTime();
    for (const QString& removed : HistoryJournal::prune(folder, now))
        qInfo().noquote() << "history journal removed:" << removed;
    journal = new HistoryJournal(folder, HistoryJournal::programStart(), this);
    connect(journal, &HistoryJournal::failed, this, &UIDemo01::onJournalFailed);
    connect(session, &BoardSession::batchDrained, this, &UIDemo01::journalCompletedRows);
    connect(session, &BoardSession::batchFailed, this, &UIDemo01::journalCompletedRows);
    connect(records, &HistoryRecordModel::rowsAboutToBeInserted, this, &UIDemo01::journalCompletedRows);
}

// A row counts once complete, as for the journal, whether or not the journal is kept.
void UIDemo01::startHealthTracking() {
    health = new HealthTracker(HistoryJournal::programStart(), this);
    historyPage->setHealth(health);
    connect(session, &BoardSession::batchDrained, this, &UIDemo01::trackCompletedRows);
    connect(session, &BoardSession::batchFailed, this, &UIDemo01::trackCompletedRows);
    connect(records, &HistoryRecordModel::rowsAboutToBeInserted, this, &UIDemo01::trackCompletedRows);
}

void UIDemo01::trackCompletedRows() {
    // The index moves on with each row, so several signals for one row add it only once. With
    // trackedRows at 3 and 5 records, rows 3 and 4 are added and the index ends at 5.
    while (trackedRows < records->recordCount())
        health->addRow(records->rowTexts(trackedRows++));
}

void UIDemo01::journalCompletedRows() {
    // Counted apart from trackedRows, because the health tracker also runs when the journal is
    // off.
    while (journaledRows < records->recordCount())
        journal->append(records->rowTexts(journaledRows++));
}

void UIDemo01::onJournalFailed(const QString& path, const QString& reason) {
    qWarning().noquote() << "history journal" << path << "cannot be written:" << reason;
    Toast::popUp(this, tr("历史日志无法写入"), JOURNAL_TOAST_WIDTH);
}
