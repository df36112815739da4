#pragma once

#include "history/record_rows.h"
#include "history/trend_record.h"

#include <QAbstractTableModel>
#include <QDateTime>
#include <QStringList>
#include <QTime>

// The history of read cycles: one row per cycle, 53 texts per row, of which the table shows the
// first 51. Only the newest row is written; rows are never removed.
class HistoryRecordModel : public QAbstractTableModel {
    Q_OBJECT
public:
    explicit HistoryRecordModel(QObject* parent = nullptr);

    // Number of rows; the newest row has this number.
    int recordCount() const { return recordRows.size(); }
    bool recordEnabled() const { return enabled; }
    // While disabled, setRecordCell ignores every write.
    void setRecordEnabled(bool on) { enabled = on; }

    // Starts the row of a new read cycle with its number and start time (today at that time when
    // only the time is given).
    void addRow(const QDateTime& started = QDateTime::currentDateTime());
    void addRow(const QTime& started) { addRow(QDateTime(QDate::currentDate(), started)); }
    // Writes into the newest row (column counted from 1), replacing what was there. Ignored
    // before the first row, while disabled, and for a column outside 1..53.
    void setRecordCell(int column, const QString& text);

    // Sets a value of the newest row's trend; ignored like setRecordCell.
    void setTrendValue(TrendQuantity quantity, float value);
    // The trend values of every row, one entry per row.
    const TrendRecord& trend() const { return trendRecord; }

    // Row counted from 0, column from 1.
    QString recordText(int row, int column) const;
    // The 53 texts of a row counted from 0.
    QStringList rowTexts(int row) const;
    // The rows as they are now, unchanged by later writes; cheap to take and to read on another
    // thread.
    RecordRows snapshot() const { return recordRows; }

    // Builds the header texts again in the current language.
    void retranslateHeaders();

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;

signals:
    void trendChanged();

private:
    RecordRows recordRows;
    TrendRecord trendRecord;
    QStringList headers;
    bool enabled = true;
};
