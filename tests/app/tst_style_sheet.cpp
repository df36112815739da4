/*
 * Checks how a palette colour is picked out of style sheet text and how a sheet from the resources
 * is applied to the application. A data table feeds small sheets to paletteColour, while the other
 * tests work on the shipped sheet and on a missing path. The tests share one qApp, so a palette or
 * sheet set by one is still there when the next begins.
 */
#include "app/style_sheet.h"

#include <QApplication>
#include <QFile>
#include <QPalette>
#include <QTest>

class StyleSheetTest : public QObject {
    Q_OBJECT
private slots:
    void paletteColourComesFromTheFirstBackground_data();
    void paletteColourComesFromTheFirstBackground();
    void shippedSheetGivesLightGrey();
    void applyingSetsPaletteAndSheet();
    void missingResourceChangesNothing();
};

void StyleSheetTest::paletteColourComesFromTheFirstBackground_data() {
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<QString>("colour"); // empty: invalid colour

    QTest::newRow("declaration") << "background:#d9d9d9;"
                                 << "#d9d9d9";
    QTest::newRow("inside a rule") << "QPalette{background:#123456;}"
                                   << "#123456";
    QTest::newRow("first of two") << "QWidget{background:#0a0b0c;} QLabel{background:#ffffff;}"
                                  << "#0a0b0c";
    // The capital B does not match, so the search goes on to the lower-case word and its #222222.
    QTest::newRow("case-sensitive word") << "Background:#111111; background:#222222;"
                                         << "#222222";
    QTest::newRow("background-color is not skipped") << "QWidget{background-color:#123456;}"
                                                     << "";
    // The ten digits fill indexes 0 to 9, so the expected colour starts at index 10 and ends
    // before the semicolon.
    QTest::newRow("no background: index 10") << "0123456789#abcdef;"
                                             << "#abcdef";
    QTest::newRow("no background, no colour") << "QLabel{color:red;}"
                                              << "";
}

void StyleSheetTest::paletteColourComesFromTheFirstBackground() {
    QFETCH(QString, sheet);
    QFETCH(QString, colour);

    const QColor result = stylesheet::paletteColour(sheet);
    if (colour.isEmpty()) {
        QVERIFY(!result.isValid());
    } else {
        QVERIFY(result.isValid());
        QCOMPARE(result.name(), colour);
    }
}

void StyleSheetTest::shippedSheetGivesLightGrey() {
    QFile file(QStringLiteral(":/qss/psblue.css"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    QCOMPARE(stylesheet::paletteColour(QString::fromLatin1(bytes)).name(), QStringLiteral("#d9d9d9"));
    // Without the cast a signed char of 0x80 or more would be negative and pass the check.
    for (char c : bytes)
        QVERIFY2(static_cast<unsigned char>(c) < 0x80, "the sheet is read as Latin-1: keep it ASCII");
    for (const char* rule : {"[form=\"true\"]", "[form=\"title\"]", "[nav=\"top\"]", "#484848", "#00BB9E"})
        QVERIFY2(bytes.contains(rule), rule);
}

void StyleSheetTest::applyingSetsPaletteAndSheet() {
    QVERIFY(stylesheet::applyResource(*qApp, QStringLiteral(":/qss/psblue.css")));
    QCOMPARE(QApplication::palette().color(QPalette::Window).name(), QStringLiteral("#d9d9d9"));
    QCOMPARE(QApplication::palette().color(QPalette::Button).name(), QStringLiteral("#d9d9d9"));
    QVERIFY(qApp->styleSheet().startsWith(QStringLiteral("QPalette{background:#d9d9d9;}")));
}

void StyleSheetTest::missingResourceChangesNothing() {
    // A known sheet goes in first, so that the last comparison can tell an untouched sheet from a
    // cleared or replaced one.
    qApp->setStyleSheet(QStringLiteral("QLabel{color:red;}"));
    QVERIFY(!stylesheet::applyResource(*qApp, QStringLiteral(":/qss/missing.css")));
    QCOMPARE(qApp->styleSheet(), QStringLiteral("QLabel{color:red;}"));
}

QTEST_MAIN(StyleSheetTest)
#include "tst_style_sheet.moc"
