#include "history/csv_line.h"

#include <QtTest>

class CsvLine : public QObject {
    Q_OBJECT
private slots:
    void fieldsAreQuotedWhereTheyMustBe_data();
    void fieldsAreQuotedWhereTheyMustBe();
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

QTEST_GUILESS_MAIN(CsvLine)
#include "tst_csv_line.moc"
