/*
 * Tests the history in memory, without a window: HistoryRecordModel, the table model that the read
 * cycles fill, and RecordRows, the row store it hands out as a snapshot. addRow starts a row, and
 * setRecordCell then writes into the newest row, so a row has to be added before its texts. The
 * column constants count from 1, as setRecordCell and recordText do; model indexes, rowTexts and
 * RecordRows count from 0, hence the many subtractions of 1.
 */
#include "history/history_columns.h"
#include "history/record_model.h"
#include "history/record_rows.h"
#include "support/fake_translator.h"

#include <QtTest>

namespace hc = historycolumns;

class TestHistoryModel : public QObject {
    Q_OBJECT
private slots:
    void writesBeforeTheFirstRowAreIgnored();
    void aRowStartsWithNumberAndTime();
    void laterWritesReplaceAndGoToTheNewestRow();
    void writesWhileDisabledAreIgnored();
    void columnsOutsideTheRowAreIgnored();
    void cellsAreCentredAndReadOnly();
    void headers();
    void headersFollowTheLanguage();
    void rowKeepsEveryText_data();
    void rowKeepsEveryText();
    void rowsStayAcrossBlocks();
    void aSnapshotKeepsTheRowsOfItsMoment();
};

// A reply that arrives before the first row has nowhere to go: it neither creates a row nor emits
// a signal.
void TestHistoryModel::writesBeforeTheFirstRowAreIgnored() {
    HistoryRecordModel model;
    QSignalSpy changed(&model, &HistoryRecordModel::dataChanged);
    model.setRecordCell(hc::HEATING, "开启");
    QCOMPARE(model.recordCount(), 0);
    QCOMPARE(model.rowCount(), 0);
    QCOMPARE(changed.count(), 0);
}

void TestHistoryModel::aRowStartsWithNumberAndTime() {
    HistoryRecordModel model;
    QSignalSpy inserted(&model, &HistoryRecordModel::rowsInserted);
    model.addRow(QTime(9, 5, 7));
    QCOMPARE(model.recordCount(), 1);
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(model.columnCount(), hc::SHOWN_COLUMNS);

    // A row stores more texts than the model has columns to show, and rowTexts gives them all,
    // with those not yet written as empty strings.
    const QStringList texts = model.rowTexts(0);
    QCOMPARE(texts.size(), hc::TEXTS_PER_ROW);
    QCOMPARE(texts.at(0), QString("1"));
    QCOMPARE(texts.at(1), QString("09:05:07"));
    for (int column = hc::PACK_VOLTAGE; column <= hc::TEXTS_PER_ROW; ++column)
        QVERIFY2(texts.at(column - 1).isEmpty(), qPrintable(QString::number(column)));
    QCOMPARE(model.data(model.index(0, 1)).toString(), QString("09:05:07"));

    model.addRow(QTime(9, 5, 8));
    QCOMPARE(model.recordText(1, hc::NUMBER), QString("2"));
}

void TestHistoryModel::laterWritesReplaceAndGoToTheNewestRow() {
    HistoryRecordModel model;
    model.addRow(QTime(10, 0, 0));
    model.setRecordCell(hc::STATE, "充电");
    // Connected after the first write, so the count below covers the replacement alone.
    QSignalSpy changed(&model, &HistoryRecordModel::dataChanged);
    model.setRecordCell(hc::STATE, "放电");
    QCOMPARE(model.recordText(0, hc::STATE), QString("放电"));
    QCOMPARE(changed.count(), 1);
    QCOMPARE(changed.at(0).at(0).toModelIndex(), model.index(0, hc::STATE - 1));

    // From here on writes go to the second row; the first keeps its state and gets no cell
    // voltage.
    model.addRow(QTime(10, 0, 3));
    model.setRecordCell(hc::FIRST_CELL, "3.312V");
    QCOMPARE(model.recordText(1, hc::FIRST_CELL), QString("3.312V"));
    QCOMPARE(model.recordText(0, hc::FIRST_CELL), QString());
    QCOMPARE(model.recordText(0, hc::STATE), QString("放电"));
}

// A write while recording is disabled leaves the stored text as it was and emits nothing; after
// enabling, the next write counts again.
void TestHistoryModel::writesWhileDisabledAreIgnored() {
    HistoryRecordModel model;
    model.addRow(QTime(10, 0, 0));
    model.setRecordCell(hc::SOC, "87%");
    model.setRecordEnabled(false);
    QSignalSpy changed(&model, &HistoryRecordModel::dataChanged);
    model.setRecordCell(hc::SOC, "0%");
    QCOMPARE(model.recordText(0, hc::SOC), QString("87%"));
    QCOMPARE(changed.count(), 0);

    model.setRecordEnabled(true);
    model.setRecordCell(hc::SOC, "88%");
    QCOMPARE(model.recordText(0, hc::SOC), QString("88%"));
}

void TestHistoryModel::columnsOutsideTheRowAreIgnored() {
    HistoryRecordModel model;
    model.addRow(QTime(10, 0, 0));
    const QStringList before = model.rowTexts(0);
    QSignalSpy changed(&model, &HistoryRecordModel::dataChanged);
    // 0 and TEXTS_PER_ROW + 1 are the nearest values outside the valid range on either side.
    model.setRecordCell(0, "x");
    model.setRecordCell(hc::TEXTS_PER_ROW + 1, "x");
    QCOMPARE(model.rowTexts(0), before);

    // The last column of the row is stored but has no column in the table, so there is no index to
    // report and dataChanged stays silent.
    model.setRecordCell(hc::TEXTS_PER_ROW, "kept, not shown");
    QCOMPARE(model.rowTexts(0).last(), QString("kept, not shown"));
    QCOMPARE(changed.count(), 0);
}

void TestHistoryModel::cellsAreCentredAndReadOnly() {
    HistoryRecordModel model;
    model.addRow(QTime(10, 0, 0));
    const QModelIndex cell = model.index(0, 0);
    // 0x84 is Qt::AlignCenter, that is AlignHCenter (0x04) with AlignVCenter (0x80).
    QCOMPARE(model.data(cell, Qt::TextAlignmentRole).toInt(), 0x84);
    QVERIFY(!(model.flags(cell) & Qt::ItemIsEditable));
    QVERIFY(model.flags(cell) & Qt::ItemIsSelectable);
}

void TestHistoryModel::headers() {
    const QStringList labels = hc::headerLabels();
    QCOMPARE(labels.size(), hc::SHOWN_COLUMNS);
    QCOMPARE(labels.mid(0, 15),
             (QStringList{"序号", "时间", "总电压", "电流", "SOC", "剩余容量", "充满容量", "循环次数", "状态",
                          "放电状态", "充电状态", "放电警告", "充电警告", "加热状态", "均衡状态"}));
    QCOMPARE(labels.mid(15, 4), (QStringList{"温度1", "温度2", "温度3", "温度4"}));
    // The 15 fixed labels and 4 temperatures take the indexes 0 to 18, so the 32 cells run from 19
    // to 50.
    QCOMPARE(labels.at(19), QString("电池1"));
    QCOMPARE(labels.at(50), QString("电池32"));

    HistoryRecordModel model;
    for (int section = 0; section < hc::SHOWN_COLUMNS; ++section)
        QCOMPARE(model.headerData(section, Qt::Horizontal).toString(), labels.at(section));
}

void TestHistoryModel::headersFollowTheLanguage() {
    HistoryRecordModel model;
    model.addRow(QTime(10, 0, 0));
    model.setRecordCell(hc::STATE, "充电");
    QSignalSpy headersChanged(&model, &HistoryRecordModel::headerDataChanged);

    FakeTranslator english("UIDemo01");
    // The translator is installed just for the call. That the headers are still translated after
    // its removal shows that retranslateHeaders stores the labels and headerData does not look
    // them up again.
    QCoreApplication::installTranslator(&english);
    model.retranslateHeaders();
    QCoreApplication::removeTranslator(&english);

    QCOMPARE(headersChanged.count(), 1);
    QCOMPARE(headersChanged.at(0).at(1).toInt(), 0);
    QCOMPARE(headersChanged.at(0).at(2).toInt(), hc::SHOWN_COLUMNS - 1);
    QCOMPARE(model.headerData(0, Qt::Horizontal).toString(), QString("en:序号"));
    QCOMPARE(model.headerData(15, Qt::Horizontal).toString(), QString("en:温度1"));
    QCOMPARE(model.headerData(50, Qt::Horizontal).toString(), QString("en:电池32"));
    // Recorded texts are data and stay in the language in which they were written.
    QCOMPARE(model.recordText(0, hc::STATE), QString("充电"));
}

void TestHistoryModel::rowKeepsEveryText_data() {
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("text");
    QTest::newRow("first") << 0 << "12345";
    QTest::newRow("middle, Chinese") << 25 << "电池低电压";
    QTest::newRow("last") << hc::TEXTS_PER_ROW - 1 << "x";
    // U+2103 takes three bytes in UTF-8, so these 300 characters make 900 bytes, more than the 255
    // that one byte can count.
    QTest::newRow("longer than one length byte") << 10 << QString(300, QChar(0x2103));
    QTest::newRow("emptied again") << 3 << QString();
}

void TestHistoryModel::rowKeepsEveryText() {
    QFETCH(int, index);
    QFETCH(QString, text);
    RecordRows rows(hc::TEXTS_PER_ROW);
    rows.appendRow();
    QStringList expected;
    for (int i = 0; i < hc::TEXTS_PER_ROW; ++i) {
        // Gives each position a text of its own, such as 3.021V for index 3, so that a shifted or
        // mixed-up text is noticed.
        expected.append(QString("%1.%2V").arg(i).arg(i * 7 % 1000, 3, 10, QChar('0')));
        rows.setNewestText(i, expected.last());
    }
    // The position first grows to 200 characters and then takes the tested text, mostly a shorter
    // one. The texts before and after it in the row must survive both changes.
    rows.setNewestText(index, QString(200, 'y'));
    rows.setNewestText(index, text);
    expected[index] = text;
    QCOMPARE(rows.texts(0), expected);

    // The row is no longer the newest one now, and its texts must read the same as before,
    // together and one by one.
    rows.appendRow();
    QCOMPARE(rows.texts(0), expected);
    for (int i = 0; i < hc::TEXTS_PER_ROW; ++i)
        QCOMPARE(rows.text(0, i), expected.at(i));
    // An index past the end of the row gives an empty text.
    QCOMPARE(rows.text(0, hc::TEXTS_PER_ROW), QString());
    const QStringList next = rows.texts(1);
    QCOMPARE(next.size(), hc::TEXTS_PER_ROW);
    for (const QString& empty : next)
        QVERIFY(empty.isEmpty());
}

void TestHistoryModel::rowsStayAcrossBlocks() {
    RecordRows rows(hc::TEXTS_PER_ROW);
    // Two full blocks and three rows of a third, so that rows are read back from both sides of
    // each block boundary.
    const int count = 2 * RecordRows::ROWS_PER_BLOCK + 3;
    for (int row = 0; row < count; ++row) {
        rows.appendRow();
        rows.setNewestText(0, QString::number(row + 1));
        // The position moves on by one with each row, and the length runs from 0 to 149. Where the
        // position is 0 this overwrites the number written just before, which the check below
        // allows for.
        rows.setNewestText(row % hc::TEXTS_PER_ROW, QString(row % 150, QChar(0x2103)));
    }
    QCOMPARE(rows.size(), count);
    for (int row = 0; row < count; ++row) {
        const QStringList texts = rows.texts(row);
        QCOMPARE(texts.size(), hc::TEXTS_PER_ROW);
        const int written = row % hc::TEXTS_PER_ROW;
        QCOMPARE(texts.at(0), written == 0 ? QString(row % 150, QChar(0x2103)) : QString::number(row + 1));
        QCOMPARE(texts.at(written), QString(row % 150, QChar(0x2103)));
    }
}

void TestHistoryModel::aSnapshotKeepsTheRowsOfItsMoment() {
    HistoryRecordModel model;
    // Fills exactly one block, so the row changed after the snapshot lies in a block the snapshot
    // has too, while the next row begins a new one.
    for (int row = 0; row < RecordRows::ROWS_PER_BLOCK; ++row) {
        model.addRow(QTime(10, 0, 0));
        model.setRecordCell(hc::SOC, "50%");
    }
    const RecordRows snapshot = model.snapshot();
    // Changes the newest row after the snapshot was taken: the model must show 51%, the snapshot
    // still 50%. An export can thus work on its rows while reading goes on.
    model.setRecordCell(hc::SOC, "51%");
    model.addRow(QTime(10, 0, 1));
    model.setRecordCell(hc::SOC, "52%");

    QCOMPARE(snapshot.size(), RecordRows::ROWS_PER_BLOCK);
    QCOMPARE(snapshot.text(RecordRows::ROWS_PER_BLOCK - 1, hc::SOC - 1), QString("50%"));
    QCOMPARE(model.recordText(RecordRows::ROWS_PER_BLOCK - 1, hc::SOC), QString("51%"));
    QCOMPARE(model.recordText(RecordRows::ROWS_PER_BLOCK, hc::SOC), QString("52%"));
}

QTEST_GUILESS_MAIN(TestHistoryModel)
#include "tst_history_model.moc"
