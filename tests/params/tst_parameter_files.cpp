/*
 * Checks the text form of an EEPROM image and the listing of the registers inside it, with no
 * board and no window. An image passes through format, save and load as two hexadecimal digits a
 * byte and must come back unchanged; when a text is refused, the caller's buffer must stay as it
 * was. A table of file contents, each paired with whether it loads, drives the load test. Files
 * live in temporary directories local to a test, so the tests need no order.
 */
#include "link/protocol.h"
#include "params/afe_registers.h"
#include "params/eeprom_file.h"
#include "support/image_bytes.h"

#include <QTemporaryDir>
#include <QtTest>
#include <array>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/resource.h>

using Image = std::array<uint8_t, protocol::EEPROM_SIZE>;

class TestParameterFiles : public QObject {
    Q_OBJECT

private slots:
    void formatsLowerCaseDigits();
    void loadTakesOnlyAParameterFile_data();
    void loadTakesOnlyAParameterFile();
    void savedFileLoadsTheSameImage();
    void saveThatFailsKeepsTheEarlierFile();
    void registerDumpNamesEveryRegister();
};

void TestParameterFiles::formatsLowerCaseDigits() {
    Image image{};
    image[0] = 0x01;
    image[1] = 0xAB;
    const QByteArray text = EepromFile::format(image.data());
    QCOMPARE(text.size(), EepromFile::FILE_SIZE);
    QVERIFY(text.startsWith("01ab00"));
    // The only digits other than 0 are the 1 of 01 and the a and b of ab, so 1024 digits hold 1021
    // zeros.
    QCOMPARE(text.count('0'), EepromFile::FILE_SIZE - 3);
}

void TestParameterFiles::loadTakesOnlyAParameterFile_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("loads");
    const QByteArray digits = EepromFile::format(imagebytes::patternImage(7, 3).data());
    const QByteArray byteOrderMark("\xEF\xBB\xBF");
    QTest::newRow("written by the export") << digits << true;
    QTest::newRow("upper case") << digits.toUpper() << true;
    QTest::newRow("a line feed after the digits") << digits + "\n" << true;
    QTest::newRow("CR LF after the digits") << digits + "\r\n" << true;
    QTest::newRow("a byte order mark before the digits") << byteOrderMark + digits << true;
    QTest::newRow("byte order mark and CR LF") << byteOrderMark + digits + "\r\n" << true;

    // Four line feeds and 1020 digits make 1024 bytes, the size of a good file, so the length
    // alone cannot refuse it. The next row does the same with 1 + 1023.
    QTest::newRow("four line feeds, then 1020 digits") << "\n\n\n\n" + digits.left(1020) << false;
    QTest::newRow("one blank, then 1023 digits") << " " + digits.left(1023) << false;
    QTest::newRow("a blank before all the digits") << " " + digits << false;
    QTest::newRow("a line feed before the digits") << "\n" + digits << false;
    QTest::newRow("1023 digits") << digits.left(1023) << false;
    QTest::newRow("1023 digits and a line feed") << digits.left(1023) + "\n" << false;
    QTest::newRow("1025 digits") << digits + "0" << false;
    QTest::newRow("two line ends") << digits + "\n\n" << false;
    QTest::newRow("a carriage return alone") << digits + "\r" << false;
    QTest::newRow("a blank after the digits") << digits + " " << false;
    QTest::newRow("two byte order marks") << byteOrderMark + byteOrderMark + digits << false;
    QTest::newRow("the digits twice") << digits + "\n" + digits << false;
    QTest::newRow("empty") << QByteArray() << false;
    QByteArray garbled = digits;
    // Character 40 is the first digit of byte 20, so a loader that stored bytes while parsing
    // would already have changed 20 of them.
    garbled[40] = 'g';
    QTest::newRow("a pair that is no hexadecimal number") << garbled << false;
    QByteArray split = digits;
    split[512] = ' ';
    QTest::newRow("white space inside the digits") << split << false;
    QTest::newRow("only blanks") << QByteArray(EepromFile::FILE_SIZE, ' ') << false;
}

// Every byte of a file that loads means what the board will get; any other file changes nothing.
void TestParameterFiles::loadTakesOnlyAParameterFile() {
    QFETCH(QByteArray, content);
    QFETCH(bool, loads);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("file.eeprom"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();
    Image untouched{};
    // The fill makes a partial load visible: a refused file must leave all these bytes at 0x55.
    untouched.fill(0x55);
    Image image = untouched;
    QCOMPARE(EepromFile::load(path, image.data()), loads);
    QCOMPARE(image, loads ? imagebytes::patternImage(7, 3) : untouched);
}

void TestParameterFiles::savedFileLoadsTheSameImage() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.eeprom"));
    QFile existing(path);
    QVERIFY(existing.open(QIODevice::WriteOnly));
    // At 4000 bytes the file already there is longer than the 1024 to be written, so a tail left
    // behind would show in the size.
    existing.write(QByteArray(4000, 'z'));
    existing.close();

    const Image saved = imagebytes::patternImage(7, 3);
    QVERIFY(EepromFile::save(path, saved.data()));
    QCOMPARE(QFileInfo(path).size(), qint64(EepromFile::FILE_SIZE));
    Image loaded{};
    QVERIFY(EepromFile::load(path, loaded.data()));
    QCOMPARE(loaded, saved);
    // Hidden files are listed too, so a temporary file left beside the result fails the check.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.eeprom"});
}

// The file size limit of the process stands in for a full disk: the write of the new file fails
// part of the way, and the earlier file is what it was.
void TestParameterFiles::saveThatFailsKeepsTheEarlierFile() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("board.eeprom"));
    const Image earlier = imagebytes::patternImage(5, 9);
    QVERIFY(EepromFile::save(path, earlier.data()));

    // Writing past the limit raises SIGXFSZ, which ends the process by default; ignored, it lets
    // the write fail with EFBIG instead.
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &previous), 0);
    // The soft limit drops to 512 bytes, half a file. The hard limit stays, because an
    // unprivileged process could not raise it again.
    const rlimit limit{rlim_t(EepromFile::FILE_SIZE / 2), previous.rlim_max};
    QCOMPARE(setrlimit(RLIMIT_FSIZE, &limit), 0);
    QString reason;
    const bool saved = EepromFile::save(path, imagebytes::patternImage(7, 3).data(), &reason);
    // Limit and handler belong to the whole process, and a failed check returns from the function
    // at once, so both are restored before the result is checked.
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);

    QVERIFY(!saved);
    QCOMPARE(reason, QString::fromLocal8Bit(std::strerror(EFBIG)));
    Image loaded{};
    QVERIFY(EepromFile::load(path, loaded.data()));
    QCOMPARE(loaded, earlier);
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.eeprom"});
}

void TestParameterFiles::registerDumpNamesEveryRegister() {
    Image image{};
    image[0x100] = 0x3F;
    image[0x10C] = 0x05;
    image[0x11C] = 0xA0;
    const QStringList lines = afe::registerDumpLines(image.data());
    // Registers 0x100 to 0x11c are 29 lines, and a rule above and below makes 31. Register 0x100 +
    // n stands at index n + 1, so 0x10c is at 13.
    QCOMPARE(lines.size(), 31);
    QCOMPARE(lines.first(), QStringLiteral("=========0x100~0x11c======"));
    QCOMPARE(lines.at(1), QStringLiteral("[SCONF1] [0x100] 3f "));
    QCOMPARE(lines.at(13), QStringLiteral("[OCD1V_OCD1T;] [0x10c] 05 "));
    QCOMPARE(lines.at(29), QStringLiteral("[BFLAG2] [0x11c] a0 "));
    QCOMPARE(lines.last(), QString(27, QLatin1Char('=')));
}

QTEST_GUILESS_MAIN(TestParameterFiles)
#include "tst_parameter_files.moc"
