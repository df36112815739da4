/*
 * Presents the history to Qt views and keeps a trend record in step with it. addRow appends to
 * both records, so a row index means the same read cycle in each; later values go into the newest
 * row and are announced by dataChanged or trendChanged. Columns count from 1 in the record methods
 * but from 0 in the Qt model methods and in the stored rows.
 */
#include "history/record_model.h"

#include "history/history_columns.h"

HistoryRecordModel::HistoryRecordModel(QObject* parent)
    : QAbstractTableModel(parent), recordRows(historycolumns::TEXTS_PER_ROW),
      headers(historycolumns::headerLabels()) {}

void HistoryRecordModel::addRow(const QDateTime& started) {
    const int row = recordRows.size();
    beginInsertRows(QModelIndex(), row, row);
    recordRows.appendRow();
    trendRecord.appendRow(started.toMSecsSinceEpoch());
    endInsertRows();
    // Written after endInsertRows(), because setRecordCell emits dataChanged and a view must
    // already know the row it names.
    setRecordCell(historycolumns::NUMBER, QString::number(recordCount()));
    setRecordCell(historycolumns::TIME, started.toString(QStringLiteral("hh:mm:ss")));
    emit trendChanged();
}

void HistoryRecordModel::setTrendValue(TrendQuantity quantity, float value) {
    if (recordRows.size() == 0 || !enabled)
        return;
    trendRecord.setNewest(quantity, value);
    emit trendChanged();
}

void HistoryRecordModel::setRecordCell(int column, const QString& text) {
    if (recordRows.size() == 0 || !enabled)
        return;
    if (column < 1 || column > historycolumns::TEXTS_PER_ROW)
        return;
    const int row = recordRows.size() - 1;
    recordRows.setNewestText(column - 1, text);
    // The texts behind the shown columns are stored too, but they have no model index, so no view
    // is told about them.
    if (column <= historycolumns::SHOWN_COLUMNS) {
        const QModelIndex changed = index(row, column - 1);
        emit dataChanged(changed, changed, {Qt::DisplayRole});
    }
}

QString HistoryRecordModel::recordText(int row, int column) const {
    return recordRows.text(row, column - 1);
}

QStringList HistoryRecordModel::rowTexts(int row) const {
    return recordRows.texts(row);
}

void HistoryRecordModel::retranslateHeaders() {
    headers = historycolumns::headerLabels();
    emit headerDataChanged(Qt::Horizontal, 0, historycolumns::SHOWN_COLUMNS - 1);
}

int HistoryRecordModel::rowCount(const QModelIndex& parent) const {
    // A valid parent is a cell, and the cells of a table have no children.
    return parent.isValid() ? 0 : recordRows.size();
}

int HistoryRecordModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : historycolumns::SHOWN_COLUMNS;
}

QVariant HistoryRecordModel::data(const QModelIndex& index, int role) const {
    // Besides an invalid index this rejects one of another model or one outside the current rows
    // and columns.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return QVariant();
    if (role == Qt::DisplayRole)
        return recordRows.text(index.row(), index.column());
    if (role == Qt::TextAlignmentRole)
        return int(Qt::AlignCenter);
    return QVariant();
}

QVariant HistoryRecordModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < headers.size())
        return headers.at(section);
    // Vertical headers end up here, where Qt numbers the rows from 1.
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags HistoryRecordModel::flags(const QModelIndex& index) const {
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable;
}
