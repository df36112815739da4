#pragma once

#include "history/record_row.h"

#include <QByteArray>
#include <QVector>

// Every row of the history. Complete rows lie packed back to back in blocks of ROWS_PER_BLOCK
// rows and cost 4 bytes of offset on top of their texts; only the newest row stays writable.
// A copy shares the blocks with the original, so a copy taken to be read on another thread costs
// little: the original copies a block only when it next writes into one that is still shared.
class RecordRows {
public:
    static constexpr int ROWS_PER_BLOCK = 256;

    explicit RecordRows(int textsPerRow);

    int size() const { return offsets.size() + (hasNewest ? 1 : 0); }
    int textsPerRow() const { return newest.textCount(); }

    // Completes the newest row and starts an empty one after it.
    void appendRow();
    // Writes into the newest row; ignored before the first row and for an index outside the row.
    void setNewestText(int index, const QString& text);

    // Empty for a row or index outside the record.
    QString text(int row, int index) const;
    QStringList texts(int row) const;
    // The packed texts of a row counted from 0 and below size(), valid until this object changes.
    const char* packedRow(int row) const;

private:
    void completeNewest();

    QVector<QByteArray> blocks;
    QVector<quint32> offsets; // of every complete row within its block
    RecordRow newest;
    bool hasNewest = false;
};
