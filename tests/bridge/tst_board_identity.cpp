/*
 * Checks how a board gets its id from the serial number in its parameter image. Each row's serial
 * is put into an image, read back with serialNumber() and passed to boardId() with the section,
 * address and ids already taken. A usable, unused serial is the id itself; otherwise the id is the
 * section and the address in hex.
 */
#include "bridge/board_identity.h"
#include "params/eeprom_map.h"
#include "params/field_codec.h"

#include <QtTest>

namespace {

// A parameter image whose serial number field holds these bytes, its length byte saying how many.
QByteArray imageWithSerial(const QByteArray& serial) {
    // The result is dereferenced unchecked, so the key has to exist in the map.
    const eeprommap::Field& field = *eeprommap::fieldByKey("serial_number");
    QByteArray image(512, '\xFF');
    image[field.offset] = static_cast<char>(serial.size());
    // Replaces as many bytes as it inserts, so the image stays 512 bytes long.
    image.replace(field.offset + 1, serial.size(), serial);
    return image;
}

} // namespace

class TestBoardIdentity : public QObject {
    Q_OBJECT

private slots:
    void namesTheBoard_data();
    void namesTheBoard();
};

void TestBoardIdentity::namesTheBoard_data() {
    QTest::addColumn<QByteArray>("serial");
    QTest::addColumn<QString>("section");
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("taken");
    QTest::addColumn<QString>("id");
    QTest::newRow("printable") << QByteArray("KV0001") << "bus1" << 0x17 << QStringList() << "KV0001";
    // '!' and '~' are the first and last printable ASCII characters after the space, so both ends
    // of the range are accepted.
    QTest::newRow("the whole area, edge characters")
        << QByteArray("!Az9~_") << "bus1" << 0x16 << QStringList{"KV0001"} << "!Az9~_";
    QTest::newRow("empty") << QByteArray() << "bus1" << 0x17 << QStringList() << "bus1-17";
    // The length byte says 6 here and only the characters are 0xFF. Address 0x1E gives the suffix
    // 1e, in lower case without a prefix.
    QTest::newRow("erased EEPROM") << QByteArray(6, '\xFF') << "bus1" << 0x1E << QStringList() << "bus1-1e";
    // The literal is split because a hex escape takes every hex digit after it: \x01001 would be
    // read as one character.
    QTest::newRow("control character") << QByteArray("KV\x01"
                                                     "001")
                                       << "b" << 0x16 << QStringList() << "b-16";
    QTest::newRow("space") << QByteArray("KV 001") << "bus2" << 0x18 << QStringList() << "bus2-18";
    QTest::newRow("topic level separator")
        << QByteArray("KV/001") << "bus1" << 0x19 << QStringList() << "bus1-19";
    QTest::newRow("wildcard") << QByteArray("KV#001") << "bus1" << 0x1A << QStringList() << "bus1-1a";
    QTest::newRow("Latin-1 letter") << QByteArray("KV\xE9"
                                                  "001")
                                    << "bus1" << 0x1B << QStringList() << "bus1-1b";
    // The serial is valid but already in the taken set, so the board falls back to bus2-16.
    QTest::newRow("duplicate of another board")
        << QByteArray("KV0001") << "bus2" << 0x16 << QStringList{"bus1-16", "KV0001"} << "bus2-16";
}

void TestBoardIdentity::namesTheBoard() {
    QFETCH(QByteArray, serial);
    QFETCH(QString, section);
    QFETCH(int, address);
    QFETCH(QStringList, taken);
    QFETCH(QString, id);
    const QByteArray image = imageWithSerial(serial);
    const QString found = boardidentity::serialNumber(reinterpret_cast<const uint8_t*>(image.constData()));
    // Holds for the unusable serials too: serialNumber() returns the bytes unfiltered as Latin-1,
    // and boardId() is what rejects them.
    QCOMPARE(found.toLatin1(), serial);
    const QSet<QString> ids(taken.begin(), taken.end());
    QCOMPARE(boardidentity::boardId(found, section, static_cast<uint8_t>(address), ids), id);
}

QTEST_GUILESS_MAIN(TestBoardIdentity)
#include "tst_board_identity.moc"
