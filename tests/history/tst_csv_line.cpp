/*
 * Checks csvLine, which writes a list of texts as one CSV record, against CsvReader, which splits
 * such records back into fields. One table of field lists and expected bytes drives both
 * directions, so a row added to it tests writing and reading at once. The last test uses a field
 * of over a million characters to make the reader continue a record across its chunks.
 */
#include "history/csv_line.h"
#include "history/csv_reader.h"

#include <QBuffer>
#include <QtTest>

class CsvLine : public QObject {
    Q_OBJECT
private slots:
    void fieldsAreQuotedWhereTheyMustBe_data();
    void fieldsAreQuotedWhereTheyMustBe();
    void readerGivesBackTheFields_data();
    void readerGivesBackTheFields();
    void readerTakesARecordAcrossChunks();
};

void CsvLine::fieldsAreQuotedWhereTheyMustBe_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");
    QTest::newRow("plain") << QStringList{"1", "10:00:00", "3.312V"} << QByteArray("1,10:00:00,3.312V\r\n");
    QTest::newRow("empty fields") << QStringList{"", "x", ""} << QByteArray(",x,\r\n");
    QTest::newRow("UTF-8") << QStringList{"充电", "25℃"} << QByteArray("充电,25℃\r\n");
    QTest::newRow("comma") << QStringList{"a,b", "c"} << QByteArray("\"a,b\",c\r\n");
    QTest::newRow("quote") << QStringList{"say \"hi\""} << QByteArray("\"say \"\"hi\"\"\"\r\n");
    QTest::newRow("line feed") << QStringList{"a\nb"} << QByteArray("\"a\nb\"\r\n");
    QTest::newRow("carriage return") << QStringList{"a\rb"} << QByteArray("\"a\rb\"\r\n");
    QTest::newRow("formula stays as written") << QStringList{"=1+2"} << QByteArray("=1+2\r\n");
}

void CsvLine::fieldsAreQuotedWhereTheyMustBe() {
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    QCOMPARE(csvLine(fields), line);
}

void CsvLine::readerGivesBackTheFields_data() {
    fieldsAreQuotedWhereTheyMustBe_data();
}

// Every record that csvLine writes comes back field for field, also after one before it and at the
// end of a file that lacks its last line break.
void CsvLine::readerGivesBackTheFields() {
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    // Each line of the table ends in CR LF, so chopped(2) removes exactly that from the second
    // record.
    for (const QByteArray& text : {line + line, line + line.chopped(2)}) {
        QBuffer input;
        input.setData(text);
        input.open(QIODevice::ReadOnly);
        CsvReader reader(input);
        for (int record = 0; record < 2; ++record) {
            QVERIFY(reader.next());
            QStringList read;
            for (int k = 0; k < reader.fieldCount(); ++k)
                read << QString::fromUtf8(reader.field(k).data(), int(reader.field(k).size()));
            QCOMPARE(read, fields);
        }
        // The line break after the last record must not count as the start of a further, empty
        // one.
        QVERIFY(!reader.next());
    }
}

// A quoted field whose closing quote and doubled quotes lie on both sides of the reader's chunk.
void CsvLine::readerTakesARecordAcrossChunks() {
    // The tail holds what has meaning in CSV: quotes, a comma and a line feed. In the file the
    // quotes are doubled, and neither the comma nor the line feed may end the field, so the record
    // still has three fields.
    const QString longText = QString(1 << 20, QLatin1Char('x')) + QStringLiteral("\"q\",\n");
    const QStringList fields{QStringLiteral("1"), longText, QStringLiteral("3.312V")};
    QBuffer input;
    input.setData(csvLine(fields) + csvLine({QStringLiteral("2")}));
    input.open(QIODevice::ReadOnly);
    CsvReader reader(input);
    QVERIFY(reader.next());
    QCOMPARE(reader.fieldCount(), 3);
    QCOMPARE(QString::fromUtf8(reader.field(1).data(), int(reader.field(1).size())), longText);
    QCOMPARE(reader.field(2), std::string_view("3.312V"));
    QVERIFY(reader.next());
    QCOMPARE(reader.field(0), std::string_view("2"));
    QVERIFY(!reader.next());
}

QTEST_GUILESS_MAIN(CsvLine)
#include "tst_csv_line.moc"
