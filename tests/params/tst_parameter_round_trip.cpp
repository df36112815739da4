// The parameter page alone: an image shown and taken back with no edit is the same image, byte
// for byte, whatever the board held; an edit changes only the bytes of its field.

#include "params/eeprom_map.h"
#include "params/field_codec.h"
#include "params/parameter_page_view.h"
#include "support/image_bytes.h"

#include <QRandomGenerator>
#include <QtTest>

using bulkwrite::Image;
using eeprommap::Field;

// Feeds EEPROM images to one parameter page and compares what editedImage() gives back, byte by
// byte. Images are shown and left alone, or one field is edited through its widget, or digits are
// typed into line edits to find where input stops being accepted. A slot ending in _data fills the
// rows that Qt Test runs through the slot of the same name. The page is not rebuilt between rows,
// so a test must set whatever state it depends on.
Q_DECLARE_METATYPE(Image)

namespace {

constexpr int RANDOM_IMAGES = 300;

// The image comes in by value, so the caller's stays as it was and calls can be nested. Nothing is
// clipped: offset plus the number of bytes must stay within the image.
Image with(Image image, int offset, const QByteArray& bytes) {
    std::copy(bytes.constBegin(), bytes.constEnd(), image.begin() + offset);
    return image;
}

// The key must be one the map knows, because the lookup result is dereferenced at once.
const Field& field(const char* key) {
    return *eeprommap::fieldByKey(QLatin1String(key));
}

} // namespace

class TestParameterRoundTrip : public QObject {
    Q_OBJECT
private slots:
    void unchangedImageComesBackWhole_data();
    void unchangedImageComesBackWhole();
    void randomImagesComeBackWhole();
    void anEditChangesOnlyItsField_data();
    void anEditChangesOnlyItsField();
    void entriesBeyondTheWidthAreRefused_data();
    void entriesBeyondTheWidthAreRefused();

private:
    ParameterPageView page;
};

void TestParameterRoundTrip::unchangedImageComesBackWhole_data() {
    QTest::addColumn<Image>("image");
    const Image zero = imagebytes::filledImage(0);
    QTest::newRow("all FF") << imagebytes::filledImage(0xFF);
    QTest::newRow("all zero") << zero;
    QTest::newRow("u32 all ones") << with(zero, 108, QByteArray(4, '\xff'));
    // The length is given because the text starts with zero bytes and would otherwise end at the
    // first. Low byte first this is 0x80000000, 2147483648, which a signed 32-bit reading would
    // turn negative.
    QTest::newRow("u32 top bit") << with(zero, 108, QByteArray("\0\0\0\x80", 4));
    // Low byte first, 2c 01 is 0x012c, or 300; in the next row fb ff is 0xfffb, or -5 in 16 signed
    // bits.
    QTest::newRow("current offset 300 mA") << with(zero, 184, QByteArray("\x2c\x01"));
    QTest::newRow("current offset -5 mA") << with(zero, 184, QByteArray("\xfb\xff"));
    QTest::newRow("serial length 20") << with(zero, 56, QByteArray("\x14SERIAL-NUMBER-OF-20"));
    // Each of these bytes has at least one of its two low bits set, and those are not part of the
    // delay. Writing back only the upper six bits of 0x17 would give 0x14 and lose them.
    QTest::newRow("delay low bits set")
        << with(zero, 164, QByteArray("\x17\x03\xfe\x01\xff\x02\x07\x0b\xf3", 9));
    QTest::newRow("text not ASCII") << with(zero, 80, QByteArray("\x05\xc3\xa9\x1b[2J\x00\xff", 9));
    QTest::newRow("date that is no date") << with(zero, 20, QByteArray("\x00\x00", 2));
    QTest::newRow("date with month 15") << with(zero, 20, QByteArray("\xff\x55"));
    QTest::newRow("choice index beyond its list")
        << with(with(zero, 356, QByteArray("\xa3")), 98, QByteArray("\xff\xa3"));
}

void TestParameterRoundTrip::unchangedImageComesBackWhole() {
    QFETCH(Image, image);
    // What the page showed before must not leak into the image shown now.
    page.showImage(imagebytes::filledImage(0x5A).data());
    page.showImage(image.data());
    QCOMPARE(page.editedImage(), image);
}

void TestParameterRoundTrip::randomImagesComeBackWhole() {
    // The fixed seed makes each run draw the same images, so a reported image number can be
    // reproduced by drawing from the start.
    QRandomGenerator random(20);
    for (int i = 0; i < RANDOM_IMAGES; ++i) {
        const Image image = imagebytes::randomImage(random);
        page.showImage(image.data());
        QVERIFY2(page.editedImage() == image, qPrintable(QStringLiteral("image %1").arg(i)));
    }
}

void TestParameterRoundTrip::anEditChangesOnlyItsField_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("key");
    QTest::newRow("u32 to its top") << "lineEdit_55"
                                    << "4294967295"
                                    << "charge_overcurrent_1_ma";
    QTest::newRow("s32 to its bottom") << "lineEdit_58"
                                       << "-2147483648"
                                       << "discharge_overcurrent_1_ma";
    QTest::newRow("current offset negative") << "lineEdit_50"
                                             << "-5"
                                             << "current_offset";
    QTest::newRow("delay") << "lineEdit_17"
                           << "63"
                           << "cell_overvoltage_delay_s";
    QTest::newRow("serial number") << "lineEdit_53"
                                   << "AB"
                                   << "serial_number";
    // For a combo box the entry is the index to select, not the text shown.
    QTest::newRow("packed choice") << "comboBox_14"
                                   << "5"
                                   << "ti_short_circuit_voltage";
    QTest::newRow("date") << "dateEdit"
                          << "2023-06-07"
                          << "production_date";
}

void TestParameterRoundTrip::anEditChangesOnlyItsField() {
    QFETCH(QString, widget);
    QFETCH(QString, entry);
    QFETCH(QString, key);
    const Field& edited = field(qPrintable(key));
    // Random neighbours make a stray write visible; over an all-zero image, a zero written outside
    // the field would go unnoticed.
    QRandomGenerator random(7);
    const Image image = imagebytes::randomImage(random);
    page.showImage(image.data());
    QWidget* target = page.findChild<QWidget*>(widget);
    // The widget's class decides how the entry is set. setText() does not hold the text to the
    // validator and emits textChanged but not textEdited, so this tests the encoding, not the
    // refusal of input.
    if (auto* edit = qobject_cast<QLineEdit*>(target))
        edit->setText(entry);
    else if (auto* box = qobject_cast<QComboBox*>(target))
        box->setCurrentIndex(entry.toInt());
    else
        qobject_cast<QDateEdit*>(target)->setDate(QDate::fromString(entry, Qt::ISODate));

    const Image written = page.editedImage();
    for (int offset = 0; offset < protocol::EEPROM_SIZE; ++offset) {
        // The field owns offset up to, but not including, offset + width: four bytes at 108 would
        // exempt 108 to 111, while 107 and 112 are compared.
        if (offset < edited.offset || offset >= edited.offset + edited.width)
            QVERIFY2(written[offset] == image[offset], qPrintable(QString::number(offset)));
    }
    QCOMPARE(fieldcodec::displayText(edited, written.data()),
             edited.isChoice() ? eeprommap::choiceList(edited.list).at(entry.toInt()) : entry);
    // The bits of its byte that the field does not own stay as they were.
    const uint8_t kept = edited.format == eeprommap::Format::PackedChoice ? ~edited.bitMask() : 0x03;
    // The loop above skips this byte as part of the field, so its foreign bits are checked here. A
    // packed choice with mask 0x70 would keep 0x8f; a delay keeps its two low bits.
    if (edited.format == eeprommap::Format::PackedChoice || edited.format == eeprommap::Format::Delay)
        QCOMPARE(written[edited.offset] & kept, image[edited.offset] & kept);
}

void TestParameterRoundTrip::entriesBeyondTheWidthAreRefused_data() {
    QTest::addColumn<QString>("widget");
    QTest::addColumn<QString>("entry");
    QTest::addColumn<bool>("accepted");
    QTest::newRow("u32 top") << "lineEdit_55"
                             << "4294967295" << true;
    QTest::newRow("u32 beyond") << "lineEdit_55"
                                << "4294967296" << false;
    QTest::newRow("u32 negative") << "lineEdit_55"
                                  << "-1" << false;
    QTest::newRow("s8 bottom") << "lineEdit_10"
                               << "-128" << true;
    QTest::newRow("s8 beyond") << "lineEdit_10"
                               << "-129" << false;
    QTest::newRow("u8 beyond") << "lineEdit_14"
                               << "256" << false;
    QTest::newRow("work mode top") << "lineEdit_69"
                                   << "255" << true;
    QTest::newRow("current offset bottom") << "lineEdit_50"
                                           << "-32768" << true;
    QTest::newRow("current offset beyond") << "lineEdit_50"
                                           << "32768" << false;
    QTest::newRow("delay beyond 63 s") << "lineEdit_17"
                                       << "64" << false;
}

void TestParameterRoundTrip::entriesBeyondTheWidthAreRefused() {
    QFETCH(QString, widget);
    QFETCH(QString, entry);
    auto* edit = page.findChild<QLineEdit*>(widget);
    // The page still holds text from earlier rows and tests, and typed keys would be added to it.
    edit->clear();
    // Typed keys pass through the validator one by one, which setText() would bypass.
    QTest::keyClicks(edit, entry);
    QFETCH(bool, accepted);
    // Refusal shows in two ways: a key is dropped, so the text differs, or the text stays but is
    // not acceptable. Both parts are needed, since "-1" without its minus leaves an acceptable
    // "1".
    QCOMPARE(edit->text() == entry && edit->hasAcceptableInput(), accepted);
}

// The application object is made before the test object, which the page needs because it holds
// widgets.
QTEST_MAIN(TestParameterRoundTrip)
#include "tst_parameter_round_trip.moc"
