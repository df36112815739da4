#pragma once

#include <QVector>

// The rows min(low) and max(high) of one column of a downsampled series, counted from 0.
struct TrendColumn {
    int firstRow = 0;
    float low = 0;
    float high = 0;
};

// One quantity of the history over its rows (NaN where a row has no value), with the minimum and
// maximum of every block of 16, 32, 64 … rows kept up to date as rows come in. Any range of rows
// is therefore reduced to a bounded number of columns at a cost that depends on the number of
// columns, not of rows, and each column keeps its extremes, so a single-row spike stays visible.
class TrendSeries {
public:
    int size() const { return values.size(); }
    float value(int row) const { return values.at(row); }

    // A row without a value until setLast gives it one.
    void appendEmpty();
    void setLast(float value);

    // Rows first to last - 1 in at most maxColumns columns of 2^k rows each, aligned to multiples
    // of 2^k; a column of one row holds that row's value. Columns without any value are left out,
    // and columns at the edges may reach beyond the range to the ends of their blocks.
    QVector<TrendColumn> columns(int first, int last, int maxColumns) const;

private:
    struct Extremes {
        float low;
        float high;

        bool isEmpty() const { return low > high; }
        void include(float value);
        void include(const Extremes& other);
    };

    static constexpr int FIRST_BLOCK_SHIFT = 4; // level 0 holds blocks of 16 rows

    void refreshLastBlocks();
    Extremes scanRows(int first, int last) const;
    static Extremes emptyExtremes();

    QVector<float> values;
    QVector<QVector<Extremes>> levels; // level k: blocks of 2^(FIRST_BLOCK_SHIFT + k) rows
};
