// The trend chart of the real window's history page: its lines against the decoded replies of the
// simulated board, the table kept as it was across the switch, zooming and following, and the
// number of points at 100,000 rows.

#include "app/uidemo01.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "history/trend_chart.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "monitor/cell_summary.h"
#include "session/board_session.h"
#include "support/board_window.h"
#include "support/sim_process.h"

#include "ui_uidemo01.h"

#include <QScrollBar>
#include <QtTest>
#include <algorithm>
#include <memory>

namespace {

// These tests compare what the chart reports about itself, its points, its time range and its
// visible lines, with values worked out separately. One test reads a simulated board and decodes
// the replies a second time; the others feed the record model through addRows(), whose times and
// voltages follow from the row number alone. Clicks, drags and wheel turns go to the real widgets,
// and the last test drives a bare chart on a record of its own. The button that shows the chart
// also leads back to the table, so showChart() expects the table to be in view.
constexpr int CYCLE_TIMEOUT_MS = 20000;
constexpr int CYCLES = 3;
constexpr qint64 START = 1765000000000; // milliseconds since the epoch
// Row n lies at START + n * 1000, so the newest of 100 rows is at START + 99000.
constexpr qint64 PERIOD_MS = 1000;

// What the board's replies of one read cycle say, decoded apart from the window.
struct DecodedCycle {
    livedata::PackState pack;
    // Filled in three parts, one for each block of cells, while the pack state is replaced as a
    // whole by a single reply.
    livedata::CellVoltages cells{};
};

} // namespace

class HistoryTrendTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void linesFollowTheDecodedReplies();
    void switchingViewsKeepsTheTable();
    void tableCatchesUpWithRowsOfTheChartsTime();
    void chartFollowsUntilZoomed_data();
    void chartFollowsUntilZoomed();
    void legendHidesAndShowsALine();
    void manyRowsGiveAboutOnePointPerPixel();

private:
    void showChart();
    void addRows(int count, float packVolts = 52.0f);
    // Looked up on every call, because a test may replace the window and its chart with it.
    TrendChart* chart() { return window->historyPage->trendChart(); }

    std::unique_ptr<UIDemo01> window;
};

void HistoryTrendTest::init() {
    window = windowOnPort(QString());
    // A fixed size keeps the scroll ranges and the pixel positions of the mouse gestures the same
    // in each run.
    window->resize(1050, 674);
    window->show();
    // Clicks and visibility checks need a window that is really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
}

void HistoryTrendTest::cleanup() {
    window.reset();
}

void HistoryTrendTest::showChart() {
    window->ui->btnHistory->click();
    window->historyPage->findChild<QPushButton*>("pushButtonTrend")->click();
    QVERIFY(chart()->isVisible());
}

void HistoryTrendTest::addRows(int count, float packVolts) {
    HistoryRecordModel& records = *window->records;
    for (int i = 0; i < count; ++i) {
        // Continues from the rows already there, so a second call extends the same time line:
        // after 100 rows the next is row 100, at START + 100000.
        const int row = records.recordCount();
        records.addRow(QDateTime::fromMSecsSinceEpoch(START + row * PERIOD_MS));
        // Goes to the row just added, so addRow() has to come first. The voltage repeats every
        // seven rows in steps of 0.1: row 6 gives 52.6, row 7 is back at 52.0 and row 8 gives
        // 52.1.
        records.setTrendValue(TrendQuantity::PackVoltage, packVolts + float(row % 7) / 10);
        records.setTrendValue(TrendQuantity::Current, -1.5f);
    }
}

void HistoryTrendTest::linesFollowTheDecodedReplies() {
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    // Takes the place of the window from init(), which is destroyed here.
    window = windowOnOpenPort(sim.portPath());
    window->show();
    showChart();

    DecodedCycle now; // cells of a block not read again keep their voltage
    QVector<DecodedCycle> cycles;
    // Listens to the same link as the window but decodes the raw replies itself, so the expected
    // values never pass through the record model or the chart.
    connect(&window->session->link(), &SerialPortManager::callback, this, [&now](const Reply& reply) {
        const uint8_t cmd = reply.command;
        const uint8_t* data = reply.data();
        if (cmd == CMD_READ_CURRENT_BA)
            now.pack = livedata::decodeCurrentBa(data);
        else if (cmd == CMD_READ_VOL_1_12)
            livedata::decodeVol1_12(data).storeInto(now.cells);
        else if (cmd == CMD_READ_VOL_13_24)
            livedata::decodeVol13_24(data).storeInto(now.cells);
        else if (cmd == CMD_READ_VOL_25_32)
            livedata::decodeVol25_32(data).cells.storeInto(now.cells);
    });
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        // Created before the click, so that the end of the cycle cannot be missed.
        QSignalSpy done(&window->session->link(), &SerialPortManager::ReadEepromEvent);
        window->batteryPage->findChild<QPushButton*>("pushButton_12")->click();
        QVERIFY(done.wait(CYCLE_TIMEOUT_MS));
        // Keeps a copy of the state at the end of this cycle; the next one goes on changing the
        // original.
        cycles.append(now);
    }

    // The highest and lowest voltages are taken over the cells the pack has in series, a number
    // that comes from the board's parameters. Without it the summaries below would compare
    // nothing, hence the check for zero.
    const int cellCount =
        cellsummary::shownCellCount(cellsummary::seriesCellCount(window->session->image().bytes()));
    QVERIFY(cellCount > 0);
    const TrendRecord& trend = window->records->trend();
    const QVector<QPointF> pack = chart()->points(TrendQuantity::PackVoltage);
    const QVector<QPointF> current = chart()->points(TrendQuantity::Current);
    const QVector<QPointF> soc = chart()->points(TrendQuantity::Soc);
    const QVector<QPointF> highest = chart()->points(TrendQuantity::HighestCell);
    const QVector<QPointF> lowest = chart()->points(TrendQuantity::LowestCell);
    for (const QVector<QPointF>* line : {&pack, &current, &soc, &highest, &lowest})
        QCOMPARE(line->size(), CYCLES);
    for (int cycle = 0; cycle < CYCLES; ++cycle) {
        const DecodedCycle& decoded = cycles[cycle];
        const cellsummary::Summary cells = cellsummary::summarize(decoded.cells, cellCount);
        // The test cannot know the moment a row was added, so the time is checked against the
        // record and only the values against the replies.
        QCOMPARE(pack[cycle].x(), double(trend.msecsSinceEpoch(cycle)));
        // Divided as a float and widened afterwards, as the record holds floats: 52800 mV gives
        // 52.8f, which as a double differs from 52.8 by more than QCOMPARE allows.
        QCOMPARE(pack[cycle].y(), double(float(decoded.pack.packMillivolts) / 1000));
        QCOMPARE(current[cycle].y(), double(float(decoded.pack.currentMilliamps) / 1000));
        QCOMPARE(soc[cycle].y(), double(decoded.pack.soc));
        QCOMPARE(highest[cycle].y(), double(float(cells.highest) / 1000));
        QCOMPARE(lowest[cycle].y(), double(float(cells.lowest) / 1000));
    }
    // The board's values must move between the cycles; with constant ones, points in the wrong
    // order would pass unnoticed.
    QVERIFY(pack.first().y() != pack.last().y() || current.first().y() != current.last().y());
}

void HistoryTrendTest::switchingViewsKeepsTheTable() {
    addRows(300);
    window->ui->btnHistory->click();
    HistoryPageView& page = *window->historyPage;
    QTableView* table = page.findChild<QTableView*>("tableWidget_2");
    // Lets pending layout and scrolling finish first, so that they cannot move the table after its
    // position is set.
    QCoreApplication::processEvents();
    table->selectRow(120);
    table->scrollTo(window->records->index(120, 5), QAbstractItemView::PositionAtTop);
    // Comes after scrollTo(), which may scroll sideways as well to bring column 5 into view.
    table->horizontalScrollBar()->setValue(table->horizontalScrollBar()->maximum() / 2);
    const int vertical = table->verticalScrollBar()->value();
    const int horizontal = table->horizontalScrollBar()->value();
    // At the very top, a table that had been reset would look the same as one that was kept.
    QVERIFY(vertical > 0);
    // The button names the view it leads to, not the one in view: "曲线" (curve) beside the table,
    // "表格" (table) beside the chart.
    QCOMPARE(page.findChild<QPushButton*>("pushButtonTrend")->text(), QString("曲线"));

    page.findChild<QPushButton*>("pushButtonTrend")->click();
    QVERIFY(chart()->isVisible());
    QVERIFY(!table->isVisible());
    QCOMPARE(page.findChild<QPushButton*>("pushButtonTrend")->text(), QString("表格"));
    page.findChild<QPushButton*>("pushButtonTrend")->click();

    QVERIFY(table->isVisible());
    QVERIFY(!chart()->isVisible());
    QCOMPARE(page.findChild<QPushButton*>("pushButtonTrend")->text(), QString("曲线"));
    QCOMPARE(table->model(), window->records);
    QCOMPARE(table->selectionModel()->selectedRows().size(), 1);
    QCOMPARE(table->selectionModel()->selectedRows().first().row(), 120);
    QCOMPARE(table->verticalScrollBar()->value(), vertical);
    QCOMPARE(table->horizontalScrollBar()->value(), horizontal);
    QCOMPARE(table->model()->rowCount(), 300);
    QCOMPARE(table->model()->columnCount(), 51);
}

void HistoryTrendTest::tableCatchesUpWithRowsOfTheChartsTime() {
    addRows(300);
    window->ui->btnHistory->click();
    QTableView* table = window->historyPage->findChild<QTableView*>("tableWidget_2");
    QCoreApplication::processEvents();
    // The table opens at its newest row; that is the state it has to return to.
    QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
    const int bottomBefore = table->verticalScrollBar()->value();

    window->historyPage->findChild<QPushButton*>("pushButtonTrend")->click();
    // These rows arrive while the table is hidden behind the chart.
    addRows(50);
    window->historyPage->findChild<QPushButton*>("pushButtonTrend")->click();
    QCoreApplication::processEvents();

    // The position must have grown with the 50 rows; being at the maximum alone could also hold
    // for a range not yet updated.
    QVERIFY(table->verticalScrollBar()->value() > bottomBefore);
    QCOMPARE(table->verticalScrollBar()->value(), table->verticalScrollBar()->maximum());
}

void HistoryTrendTest::chartFollowsUntilZoomed_data() {
    QTest::addColumn<QString>("gesture");
    QTest::newRow("drag") << "drag";
    QTest::newRow("wheel") << "wheel";
}

void HistoryTrendTest::chartFollowsUntilZoomed() {
    QFETCH(QString, gesture);
    addRows(100);
    showChart();
    QVERIFY(chart()->isFollowing());
    // While following, the chart spans everything from the first row to the newest, here rows 0 to
    // 99.
    QCOMPARE(chart()->shownFrom(), START);
    QCOMPARE(chart()->shownTo(), START + 99 * PERIOD_MS);
    addRows(1);
    QCOMPARE(chart()->shownTo(), START + 100 * PERIOD_MS);

    // Well inside the chart, so that a drag from corner to corner selects a span that leaves out
    // both the first and the last row.
    const QRect plot = chart()->rect().adjusted(200, 60, -200, -60);
    if (gesture == "drag") {
        QTest::mousePress(chart(), Qt::LeftButton, {}, plot.topLeft());
        QTest::mouseMove(chart(), plot.bottomRight());
        QTest::mouseRelease(chart(), Qt::LeftButton, {}, plot.bottomRight());
    } else {
        const QPoint at = plot.center();
        // An angle of 120 is one notch of an ordinary wheel, turned away from the user.
        QWheelEvent wheel(QPointF(at), QPointF(chart()->mapToGlobal(at)), {}, {0, 120}, Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QCoreApplication::sendEvent(chart(), &wheel);
    }
    QVERIFY(!chart()->isFollowing());
    const qint64 from = chart()->shownFrom();
    const qint64 to = chart()->shownTo();
    QVERIFY(from > START && to < START + 100 * PERIOD_MS && from < to);
    // One period of tolerance on either side, for the neighbouring points that carry the line to
    // the edges of the zoomed range.
    for (const QPointF& point : chart()->points(TrendQuantity::PackVoltage))
        QVERIFY(point.x() >= from - PERIOD_MS && point.x() <= to + PERIOD_MS);
    // Rows 101 to 105 must not move a range that the user has chosen.
    addRows(5);
    QCOMPARE(chart()->shownTo(), to);

    // A double click returns to following, and the end jumps to row 105, including the rows added
    // meanwhile.
    QTest::mouseDClick(chart(), Qt::LeftButton, {}, plot.center());
    QVERIFY(chart()->isFollowing());
    QCOMPARE(chart()->shownTo(), START + 105 * PERIOD_MS);
}

void HistoryTrendTest::legendHidesAndShowsALine() {
    addRows(10);
    showChart();
    // Used for both clicks, so the entry has to stay in its place while its line is hidden.
    const QPoint entry = chart()->legendEntry(TrendQuantity::Current).center();
    QTest::mouseClick(chart(), Qt::LeftButton, {}, entry);
    QVERIFY(!chart()->isShown(TrendQuantity::Current));
    QVERIFY(chart()->isShown(TrendQuantity::PackVoltage));
    // The press and release of a plain click must not count as a drag that zooms.
    QVERIFY(chart()->isFollowing());
    QTest::mouseClick(chart(), Qt::LeftButton, {}, entry);
    QVERIFY(chart()->isShown(TrendQuantity::Current));
}

void HistoryTrendTest::manyRowsGiveAboutOnePointPerPixel() {
    // Declared before the chart, which is given a pointer to it, and so destroyed after it.
    TrendRecord trend;
    for (int row = 0; row < 100000; ++row) {
        trend.appendRow(START + row * PERIOD_MS);
        trend.setNewest(TrendQuantity::PackVoltage, 52.0f + float(row % 7) / 10);
    }
    TrendChart chart;
    chart.setRecord(&trend);
    chart.resize(1000, 400);
    const QVector<QPointF> pack = chart.points(TrendQuantity::PackVoltage);
    QVERIFY(pack.size() > 100);
    // At 1000 pixels, 100,000 rows leave at least 100 rows to each point.
    QVERIFY2(pack.size() <= chart.width(), qPrintable(QString::number(pack.size())));
    QCOMPARE(pack.first().x(), double(START));
    // The newest row is number 99999; the last point must lie within the final thousand rows, so
    // thinning may not cut off the end.
    QVERIFY(pack.last().x() > double(START + 99000 * PERIOD_MS));
    const auto [low, high] = std::minmax_element(
        pack.cbegin(), pack.cend(), [](const QPointF& a, const QPointF& b) { return a.y() < b.y(); });
    // Thinning must keep the extremes. Each point stands for many repeats of the seven voltages,
    // and their average would draw a flat line near 52.3 instead of reaching 52.0 and 52.6.
    QCOMPARE(float(low->y()), 52.0f);
    QCOMPARE(float(high->y()), 52.6f);
    // A quantity that was never set has no points at all, rather than a line at zero.
    QVERIFY(chart.points(TrendQuantity::Current).isEmpty());
}

QTEST_MAIN(HistoryTrendTest)
#include "tst_history_trend.moc"
