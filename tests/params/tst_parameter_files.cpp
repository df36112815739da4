#include "link/protocol.h"
#include "params/afe_registers.h"
#include "params/eeprom_file.h"
#include "support/image_bytes.h"

#include <QTemporaryDir>
#include <QtTest>
#include <array>

using Image = std::array<uint8_t, protocol::EEPROM_SIZE>;

class TestParameterFiles : public QObject {
    Q_OBJECT

private slots:
    void formatsLowerCaseDigits();
    void parsesFileText_data();
    void parsesFileText();
    void loadRefusesWhatIsNoParameterFile_data();
    void loadRefusesWhatIsNoParameterFile();
    void savedFileLoadsTheSameImage();
    void registerDumpNamesEveryRegister();
};

void TestParameterFiles::formatsLowerCaseDigits() {
    Image image{};
    image[0] = 0x01;
    image[1] = 0xAB;
    const QByteArray text = EepromFile::format(image.data());
    QCOMPARE(text.size(), EepromFile::FILE_SIZE);
    QVERIFY(text.startsWith("01ab00"));
    QCOMPARE(text.count('0'), EepromFile::FILE_SIZE - 3);
}

void TestParameterFiles::parsesFileText_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("expected");

    const QByteArray lower = EepromFile::format(imagebytes::patternImage(7, 3).data());
    QTest::newRow("lower case") << lower << 100 << int(imagebytes::patternImage(7, 3)[100]);
    QTest::newRow("upper case") << lower.toUpper() << 100 << int(imagebytes::patternImage(7, 3)[100]);
    QByteArray garbled = lower;
    garbled[20] = 'x';
    QTest::newRow("pair that is not hexadecimal") << garbled << 10 << 0;
    QTest::newRow("neighbour of a bad pair") << garbled << 11 << int(imagebytes::patternImage(7, 3)[11]);
    // A leading blank shifts the digits: the last byte comes from the one digit left.
    const QByteArray shifted = " " + lower.left(EepromFile::FILE_SIZE - 1);
    QTest::newRow("leading blank, first byte") << shifted << 0 << int(imagebytes::patternImage(7, 3)[0]);
    QTest::newRow("leading blank, last byte")
        << shifted << 511 << int(QByteArray(1, lower[1022]).toUInt(nullptr, 16));
}

void TestParameterFiles::parsesFileText() {
    QFETCH(QByteArray, text);
    QFETCH(int, index);
    QFETCH(int, expected);
    Image image{};
    image.fill(0xEE);
    EepromFile::parse(text, image.data());
    QCOMPARE(int(image[index]), expected);
}

void TestParameterFiles::loadRefusesWhatIsNoParameterFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    const QByteArray digits = EepromFile::format(imagebytes::patternImage(7, 3).data());
    QTest::newRow("written by the export") << digits << true;
    QTest::newRow("upper case") << digits.toUpper() << true;
    QTest::newRow("one leading blank") << " " + digits.left(EepromFile::FILE_SIZE - 1) << true;
    QTest::newRow("1023 digits") << digits.left(1023) << false;
    QTest::newRow("1025 bytes: digits and a line break") << digits + "\n" << false;
    QTest::newRow("empty") << QByteArray() << false;
    QByteArray garbled = digits;
    garbled[40] = 'g';
    QTest::newRow("a pair that is no hexadecimal number") << garbled << false;
    QByteArray split = digits;
    split[512] = ' ';
    QTest::newRow("white space inside the digits") << split << false;
    QTest::newRow("only blanks") << QByteArray(EepromFile::FILE_SIZE, ' ') << false;
}

void TestParameterFiles::loadRefusesWhatIsNoParameterFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.eeprom"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    Image image{};
    image.fill(0x55);
    QCOMPARE(EepromFile::load(path, image.data()), loads);
    if (!loads)
        QCOMPARE(int(image[0]), 0x55);
    else
        QCOMPARE(int(image[100]), int(imagebytes::patternImage(7, 3)[100]));
}

void TestParameterFiles::savedFileLoadsTheSameImage() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.eeprom"));
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    existing.write(QByteArray(4000, 'z'));
    existing.close();

    const Image saved = imagebytes::patternImage(7, 3);
    QVERIFY(EepromFile::save(path, saved.data()));
    QCOMPARE(QFileInfo(path).size(), qint64(EepromFile::FILE_SIZE));
    Image loaded{};
    QVERIFY(EepromFile::load(path, loaded.data()));
    QCOMPARE(loaded, saved);
}

void TestParameterFiles::registerDumpNamesEveryRegister() {
    Image image{};
    image[0x100] = 0x3F;
    image[0x10C] = 0x05;
    image[0x11C] = 0xA0;
    const QStringList lines = afe::registerDumpLines(image.data());
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines.first(), QStringLiteral("=========0x100~0x11c======"));
    QCOMPARE(lines.at(1), QStringLiteral("[SCONF1] [0x100] 3f "));
    QCOMPARE(lines.at(13), QStringLiteral("[OCD1V_OCD1T;] [0x10c] 05 "));
    QCOMPARE(lines.at(29), QStringLiteral("[BFLAG2] [0x11c] a0 "));
    QCOMPARE(lines.last(), QString(27, QLatin1Char('=')));
}

QTEST_GUILESS_MAIN(TestParameterFiles)
#include "tst_parameter_files.moc"
