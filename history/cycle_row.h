#pragma once

#include <QDateTime>
#include <QString>
#include <QVector>

// One cell of a history row: its column, counted from 1, and its text.
struct HistoryCell {
    int column;
    QString text;
};

// The history row of one read cycle: when the cycle started and the cells its replies filled in,
// in the order they came (a later cell of the same column replaces an earlier one).
struct CycleRow {
    QDateTime started;
    QVector<HistoryCell> cells;
};
