/*
 * Keeps the rows of one quantity under a pyramid of block extremes. Appending a row and setting
 * its value both rebuild the last block of each level, from the rows up. A query for columns picks
 * a block size, then reads finished blocks, or scans the rows when its blocks are smaller than 16.
 */
#include "history/trend_series.h"

#include <algorithm>
#include <cmath>
#include <limits>

// The infinities are the wrong way round, so the first number included replaces both, and rows of
// nothing but NaN still count as empty.
TrendSeries::Extremes TrendSeries::emptyExtremes() {
    return {std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
}

void TrendSeries::Extremes::include(float value) {
    if (std::isnan(value))
        return;
    low = std::min(low, value);
    high = std::max(high, value);
}

void TrendSeries::Extremes::include(const Extremes& other) {
    low = std::min(low, other.low);
    high = std::max(high, other.high);
}

void TrendSeries::appendEmpty() {
    values.append(std::numeric_limits<float>::quiet_NaN());
    refreshLastBlocks();
}

void TrendSeries::setLast(float value) {
    if (values.isEmpty())
        return;
    values.last() = value;
    refreshLastBlocks();
}

TrendSeries::Extremes TrendSeries::scanRows(int first, int last) const {
    Extremes extremes = emptyExtremes();
    for (int row = first; row < last; ++row)
        extremes.include(values.at(row));
    return extremes;
}

// Only the blocks that hold the last row can have changed: one per level.
void TrendSeries::refreshLastBlocks() {
    // Blocks are rebuilt, not widened, so an overwritten value leaves no trace. With 40 rows,
    // level 0 redoes block 2 from rows 32 to 39, level 1 redoes block 1 from that block alone, and
    // level 2 redoes block 0 and ends the loop.
    const int lastRow = values.size() - 1;
    for (int level = 0;; ++level) {
        const int shift = FIRST_BLOCK_SHIFT + level;
        const int block = lastRow >> shift;
        Extremes extremes = emptyExtremes();
        if (level == 0) {
            extremes = scanRows(block << shift, values.size());
        } else {
            const QVector<Extremes>& below = levels.at(level - 1);
            extremes.include(below.at(2 * block));
            if (2 * block + 1 < below.size())
                extremes.include(below.at(2 * block + 1));
        }
        if (levels.size() == level)
            levels.append(QVector<Extremes>());
        QVector<Extremes>& blocks = levels[level];
        if (blocks.size() == block)
            blocks.append(extremes);
        else
            blocks[block] = extremes;
        if (blocks.size() == 1)
            return;
    }
}

QVector<TrendColumn> TrendSeries::columns(int first, int last, int maxColumns) const {
    first = std::max(first, 0);
    last = std::min(last, values.size());
    QVector<TrendColumn> result;
    if (first >= last || maxColumns < 1)
        return result;
    int shift = 0;
    // Counts aligned blocks, not rows: rows 10 to 49 in at most 3 columns touch 4 blocks of 16 but
    // 2 of 32, so shift becomes 5.
    while (((last - 1) >> shift) - (first >> shift) + 1 > maxColumns)
        ++shift;
    const int firstBlock = first >> shift;
    const int lastBlock = (last - 1) >> shift;
    result.reserve(lastBlock - firstBlock + 1);
    for (int block = firstBlock; block <= lastBlock; ++block) {
        Extremes extremes;
        if (shift >= FIRST_BLOCK_SHIFT)
            extremes = levels.at(shift - FIRST_BLOCK_SHIFT).at(block);
        else
            extremes = scanRows(std::max(first, block << shift), std::min(last, (block + 1) << shift));
        if (!extremes.isEmpty())
            result.append({std::max(first, block << shift), extremes.low, extremes.high});
    }
    return result;
}
