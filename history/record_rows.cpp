/*
 * Keeps completed rows in packed blocks, found by block number and offset, and the newest row
 * apart in a RecordRow. The newest has the highest index, equal to the number of completed rows.
 */
#include "history/record_rows.h"

RecordRows::RecordRows(int textsPerRow) : newest(textsPerRow) {}

void RecordRows::appendRow() {
    if (hasNewest)
        completeNewest();
    hasNewest = true;
}

void RecordRows::completeNewest() {
    // A block starts at rows 0, 256, 512 and so on; the full one before it gives up its spare
    // capacity.
    if (offsets.size() % ROWS_PER_BLOCK == 0) {
        if (!blocks.isEmpty())
            blocks.last().squeeze();
        blocks.append(QByteArray());
    }
    QByteArray& block = blocks.last();
    // Taken before the append, while the block's size is still the position where this row will
    // start.
    offsets.append(static_cast<quint32>(block.size()));
    block.append(newest.packed());
    newest.clear();
}

void RecordRows::setNewestText(int index, const QString& text) {
    if (hasNewest)
        newest.setText(index, text);
}

const char* RecordRows::packedRow(int row) const {
    if (row == offsets.size())
        return newest.packed().constData();
    return blocks.at(row / ROWS_PER_BLOCK).constData() + offsets.at(row);
}

QString RecordRows::text(int row, int index) const {
    if (row < 0 || row >= size() || index < 0 || index >= textsPerRow())
        return QString();
    return packedtexts::toString(packedtexts::textAt(packedRow(row), index));
}

QStringList RecordRows::texts(int row) const {
    if (row < 0 || row >= size())
        return QStringList();
    return packedtexts::toStrings(packedRow(row), textsPerRow());
}
