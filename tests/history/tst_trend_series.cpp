// The trend's downsampling: columns keep the extremes of their rows, stay within the number asked
// for, and follow the newest row as its values arrive.

#include "history/trend_series.h"

#include <QRandomGenerator>
#include <QtTest>
#include <algorithm>
#include <cmath>

namespace {

constexpr int MANY_ROWS = 100000;

// Fills the series in the two steps of a live cycle: appendEmpty makes the row, then setLast gives
// the newest row its value. The order matters, as setLast has no row number.
TrendSeries seriesOf(const QVector<float>& values) {
    TrendSeries series;
    for (const float value : values) {
        series.appendEmpty();
        series.setLast(value);
    }
    return series;
}

// The fixed seed makes each run repeat the same values. bounded(20) gives 0 to 19, so they lie
// between 3.300 and 3.319, and the spikes of 2.5, 4.2 and 9.0 used below stand clear of them.
QVector<float> noise(int rows, quint32 seed) {
    QRandomGenerator random(seed);
    QVector<float> values(rows);
    for (float& value : values)
        value = 3.3f + float(random.bounded(20)) / 1000.0f;
    return values;
}

} // namespace

class TrendSeriesTest : public QObject {
    Q_OBJECT
private slots:
    void fewRowsAreDrawnAsTheyAre();
    void rowsWithoutValueAreLeftOut();
    void singleRowSpikeStaysVisible_data();
    void singleRowSpikeStaysVisible();
    void anyRangeKeepsItsExtremes_data();
    void anyRangeKeepsItsExtremes();
    void newestRowFollowsItsLaterValues();
};

void TrendSeriesTest::fewRowsAreDrawnAsTheyAre() {
    const TrendSeries series = seriesOf({52.1f, 52.3f, 51.9f});
    // Room for 500 columns but only three rows: none are merged, so low and high are both the
    // row's own value.
    const QVector<TrendColumn> columns = series.columns(0, 3, 500);
    QCOMPARE(columns.size(), 3);
    for (int row = 0; row < 3; ++row) {
        QCOMPARE(columns[row].firstRow, row);
        QCOMPARE(columns[row].low, series.value(row));
        QCOMPARE(columns[row].high, series.value(row));
    }
}

void TrendSeriesTest::rowsWithoutValueAreLeftOut() {
    TrendSeries series = seriesOf({1.0f, 2.0f});
    series.appendEmpty(); // a cycle whose pack reply never came
    series.appendEmpty();
    series.setLast(4.0f);
    const QVector<TrendColumn> columns = series.columns(0, series.size(), 100);
    QCOMPARE(columns.size(), 3);
    // Rows 0, 1 and 3 have values. The third column keeps its real row number 3, so the gap does
    // not shift later rows to the left.
    QCOMPARE(columns[2].firstRow, 3);
    QCOMPARE(columns[2].low, 4.0f);
    // The end of the range is exclusive: 2 to 3 is row 2 alone, which has no value and so gives no
    // column.
    QCOMPARE(series.columns(2, 3, 100).size(), 0);
}

void TrendSeriesTest::singleRowSpikeStaysVisible_data() {
    QTest::addColumn<int>("spikeRow");
    QTest::addColumn<float>("spike");
    QTest::addColumn<int>("maxColumns");
    QTest::newRow("up, first row") << 0 << 4.2f << 500;
    QTest::newRow("up, middle") << 54321 << 4.2f << 500;
    QTest::newRow("down, middle") << 77777 << 2.5f << 500;
    QTest::newRow("down, newest row") << MANY_ROWS - 1 << 2.5f << 500;
    QTest::newRow("up, narrow plot") << 31000 << 4.2f << 7;
}

void TrendSeriesTest::singleRowSpikeStaysVisible() {
    QFETCH(int, spikeRow);
    QFETCH(float, spike);
    QFETCH(int, maxColumns);
    QVector<float> values = noise(MANY_ROWS, 7);
    values[spikeRow] = spike;
    const TrendSeries series = seriesOf(values);

    const QVector<TrendColumn> columns = series.columns(0, MANY_ROWS, maxColumns);
    QVERIFY(columns.size() <= maxColumns);
    // The upper limit alone would also accept a far too coarse result. With 7 columns asked for,
    // integer division makes the least number 3.
    QVERIFY(columns.size() >= maxColumns / 2);
    const auto hasSpike = [spike](const TrendColumn& column) {
        return column.low == spike || column.high == spike;
    };
    // Exact comparison works because low and high are values taken over from rows, not averages.
    // One row belongs to one column, so the spike must show up once.
    QCOMPARE(std::count_if(columns.cbegin(), columns.cend(), hasSpike), 1);
    const auto column = std::find_if(columns.cbegin(), columns.cend(), hasSpike);
    // The distance between the first two columns is the width of a column, which holds because no
    // row here is empty. Were it 256, the spike at row 54321 would belong to the column that
    // starts at row 54272.
    const int rowsPerColumn = columns.size() > 1 ? columns[1].firstRow - columns[0].firstRow : MANY_ROWS;
    QVERIFY(column->firstRow <= spikeRow && spikeRow < column->firstRow + rowsPerColumn);
}

void TrendSeriesTest::anyRangeKeepsItsExtremes_data() {
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("maxColumns");
    // The cases range from about 208 rows per column here, through 3.75 for 1000 to 2500, to fewer
    // rows than columns for 99000 to 99200.
    QTest::newRow("all rows") << 0 << MANY_ROWS << 480;
    QTest::newRow("zoomed, blocks") << 12345 << 67890 << 300;
    QTest::newRow("zoomed, few rows per column") << 1000 << 2500 << 400;
    QTest::newRow("zoomed, row per column") << 99000 << 99200 << 400;
    QTest::newRow("one column") << 5 << 90005 << 1;
}

void TrendSeriesTest::anyRangeKeepsItsExtremes() {
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, maxColumns);
    const QVector<float> values = noise(MANY_ROWS, 11);
    const TrendSeries series = seriesOf(values);

    const QVector<TrendColumn> columns = series.columns(first, last, maxColumns);
    QVERIFY(!columns.isEmpty());
    QVERIFY(columns.size() <= maxColumns);
    QVERIFY(std::is_sorted(columns.cbegin(), columns.cend(), [](const TrendColumn& a, const TrendColumn& b) {
        return a.firstRow < b.firstRow;
    }));
    // The reference is a plain search through the rows from first up to, but not including, last.
    const auto [lowest, highest] = std::minmax_element(values.cbegin() + first, values.cbegin() + last);
    float low = INFINITY;
    float high = -INFINITY;
    for (const TrendColumn& column : columns) {
        low = std::min(low, column.low);
        high = std::max(high, column.high);
    }
    // Columns at the edges may take in rows of their whole block, so the range is a bound.
    QVERIFY(low <= *lowest);
    QVERIFY(high >= *highest);
    const auto [allLowest, allHighest] = std::minmax_element(values.cbegin(), values.cend());
    // Extra rows at the edges may widen the result, but not beyond values that occur in the
    // series; a stray 0 from an unfilled column would fail here.
    QVERIFY(low >= *allLowest && high <= *allHighest);
}

void TrendSeriesTest::newestRowFollowsItsLaterValues() {
    QVector<float> values = noise(4096, 3);
    TrendSeries series = seriesOf(values);
    series.appendEmpty();
    series.setLast(9.0f);  // a first reply of the cycle …
    series.setLast(3.31f); // … replaced by a later one
    const QVector<TrendColumn> columns = series.columns(0, series.size(), 1);
    QCOMPARE(columns.size(), 1);
    // Replacing 9.0 must take the maximum back to the noise, at most 3.319. A maximum that is only
    // ever raised would stay at 9.0.
    QVERIFY(columns[0].high < 9.0f);
    series.setLast(9.5f);
    QCOMPARE(series.columns(0, series.size(), 1).first().high, 9.5f);
}

QTEST_GUILESS_MAIN(TrendSeriesTest)
#include "tst_trend_series.moc"
