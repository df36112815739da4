/*
 * Drives the board model inside the test process, with no port and no real waiting. request()
 * builds a frame, Board::ask() hands it to the model and returns the reply, and the tests then
 * check the whole frame with replyFault() or the bytes that dataOf() cuts out. The tests move the
 * model's time with advance(), so they can compare voltages, current and charge at chosen moments.
 * The model keeps parameters, switches and a running firmware transfer between requests, so each
 * test run builds a Board of its own.
 */
#include "frame_checks.h"
#include "params/eeprom_file.h"
#include "sim/board_model.h"
#include "support/image_bytes.h"
#include "support/sim_process.h"
#include "upgrade/firmware_checks.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr uint8_t BOARD = protocol::DEFAULT_ADDRESS;
// The pack voltage rows of flagsFollowThresholds_data write the same 16 as a plain number and must
// change with it.
constexpr int DEFAULT_CELLS = 16;
// The current profile starts charging and is discharging three minutes in.
constexpr int DISCHARGING_AT_MS = 180000;

QByteArray request(uint8_t command, const QByteArray& data = QByteArray(1, '\0'), uint8_t address = BOARD) {
    return protocol::buildFrame(address, command, data);
}

QByteArray u16(int value) {
    QByteArray bytes(2, '\0');
    protocol::writeU16(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint16_t>(value));
    return bytes;
}

QByteArray u32(uint32_t value) {
    QByteArray bytes(4, '\0');
    protocol::writeU32(reinterpret_cast<uint8_t*>(bytes.data()), value);
    return bytes;
}

// The data is the guard, the offset and then the content, numbers low byte first: offset 128 with
// u16(3000) gives the guard followed by 80 00 B8 0B.
QByteArray writeRequest(int offset, const QByteArray& bytes, uint8_t guard = protocol::WRITE_GUARD) {
    return request(CMD_WRITE_EEPROM, QByteArray(1, static_cast<char>(guard)) + u16(offset) + bytes);
}

// The board fixture: sends one frame, returns the reply frame (empty when it stays silent).
struct Board {
    BoardModel model;

    QByteArray ask(const QByteArray& frame) {
        const QList<Exchange> exchanges = model.receive(frame);
        return exchanges.isEmpty() ? QByteArray() : exchanges.first().reply;
    }
    // Only for requests the model answers: on silence the frame is empty and dataOf() has no
    // length byte to read.
    QByteArray data(uint8_t command, const QByteArray& requestData = QByteArray(1, '\0')) {
        return dataOf(ask(request(command, requestData)));
    }
    // A failed QVERIFY leaves this function only, so the calling test is marked as failed but
    // still runs its next lines.
    void write(int offset, const QByteArray& bytes) { QVERIFY(!ask(writeRequest(offset, bytes)).isEmpty()); }
    uint8_t flagByte(int index) { return static_cast<uint8_t>(data(CMD_READ_CURRENT_BA)[index]); }
    // The first four bytes are signed: positive while charging, negative while discharging.
    int32_t current() { return static_cast<int32_t>(protocol::readU32(bytes(data(CMD_READ_CURRENT_BA)))); }
    static const uint8_t* bytes(const QByteArray& a) {
        return reinterpret_cast<const uint8_t*>(a.constData());
    }
};

QList<uint16_t> cellsOf(const QByteArray& data, int count) {
    QList<uint16_t> cells;
    for (int k = 0; k < count; ++k)
        cells.append(protocol::readU16(Board::bytes(data) + 2 * k));
    return cells;
}

} // namespace

class TestBoardModel : public QObject {
    Q_OBJECT

private slots:
    void answersTheExampleRequests_data();
    void answersTheExampleRequests();
    void answersOnlyItsOwnAddress();
    void resynchronisesOnTheStartByte();
    void liveRepliesAgreeWithEachOther();
    void eepromWriteNeedsGuardAndRoom_data();
    void eepromWriteNeedsGuardAndRoom();
    void eepromReadStaysInside();
    void flagsFollowThresholds_data();
    void flagsFollowThresholds();
    void switchByteGatesTheCurrent();
    void stateOfChargeFollowsTheCurrent();
    void balancingMaskFollowsItsThresholds();
    void switchCommands_data();
    void switchCommands();
    void firmwareTransferSucceeds();
    void firmwareRefusal_data();
    void firmwareRefusal();
    void firmwareCheckFailureIsReported();
    void builtInSetIsTheShippedTemplate();
    void parameterFileMustHoldExactlyTheDigits_data();
    void parameterFileMustHoldExactlyTheDigits();
};

void TestBoardModel::answersTheExampleRequests_data() {
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<QByteArray>("expectedData");
    Board board;
    // QByteArray copies the expected block below, so the row outlives this board. The test asks a
    // second new board, which must start with the same parameters.
    const auto* e = reinterpret_cast<const char*>(board.model.eeprom());
    // The frame is start 3B, address 16, command 28, length 01, data 00, checksum 3F 00 and end 0D
    // 0A. The expected data opens with 0x0D for the 13 characters of the text, and two zeros fill
    // it to 16 bytes.
    QTest::newRow("version") << QByteArray::fromHex("3B162801003F000D0A")
                             << QByteArray("\x0dKLV-BMS-2.3.1\0\0", 16);
    QTest::newRow("eeprom 0x0150") << QByteArray::fromHex("3B16EA02500153010D0A")
                                   << QByteArray(e + 0x150, protocol::EEPROM_BLOCK_SIZE);
    QTest::newRow("balancing on") << QByteArray::fromHex("3B1640015AB1000D0A") << QByteArray("\x10", 1);
}

void TestBoardModel::answersTheExampleRequests() {
    QFETCH(QByteArray, frame);
    QFETCH(QByteArray, expectedData);
    Board board;
    const QByteArray reply = board.ask(frame);
    QCOMPARE(replyFault(reply, BOARD, static_cast<uint8_t>(frame[2])), QString());
    QCOMPARE(dataOf(reply), expectedData);
}

void TestBoardModel::answersOnlyItsOwnAddress() {
    Board board;
    QVERIFY(board.model.receive(request(CMD_READ_VERSION, QByteArray(1, '\0'), 0x17)).isEmpty());
    board.model.setAddress(0x17);
    QVERIFY(board.ask(request(CMD_READ_VERSION)).isEmpty());
    const QByteArray reply = board.ask(request(CMD_READ_VERSION, QByteArray(1, '\0'), 0x17));
    QCOMPARE(replyFault(reply, 0x17, CMD_READ_VERSION), QString());
}

void TestBoardModel::resynchronisesOnTheStartByte() {
    Board board;
    const QByteArray version = request(CMD_READ_VERSION);
    QByteArray damaged = version;
    damaged[4] = '\x01';
    // Two stray bytes, a nine-byte frame whose changed data no longer fits its checksum, and the
    // good frame make 20 bytes. Fed in threes, the pieces cut across frames: the fourth holds the
    // last two bytes of the damaged frame and the first of the good one.
    const QByteArray stream = QByteArray::fromHex("00FF") + damaged + version;
    QList<Exchange> exchanges;
    for (int i = 0; i < stream.size(); i += 3)
        exchanges += board.model.receive(stream.mid(i, 3));
    QCOMPARE(exchanges.size(), 1);
    QCOMPARE(exchanges.first().request, version);

    // A frame cut off by a quiet line is given up, so the next request is heard.
    QVERIFY(board.model.receive(version.left(5)).isEmpty());
    board.model.advance(BoardModel::PARTIAL_FRAME_TIMEOUT_MS + 1);
    QCOMPARE(board.model.receive(request(CMD_READ_VOL_1_12)).size(), 1);
}

void TestBoardModel::liveRepliesAgreeWithEachOther() {
    Board board;
    // The model is advanced once here and not between the requests, so their replies can be
    // checked against each other as one moment.
    board.model.advance(5000);
    QList<uint16_t> cells = cellsOf(board.data(CMD_READ_VOL_1_12), 12);
    cells += cellsOf(board.data(CMD_READ_VOL_13_24), 12);
    cells += cellsOf(board.data(CMD_READ_VOL_25_32), 8);
    uint32_t sum = 0;
    for (int k = 0; k < cells.size(); ++k) {
        if (k < DEFAULT_CELLS)
            QVERIFY2(cells[k] > 3000 && cells[k] < 3600, qPrintable(QString::number(cells[k])));
        else
            QCOMPARE(cells[k], uint16_t(0));
        sum += cells[k];
    }
    const QByteArray current = board.data(CMD_READ_CURRENT_BA);
    QCOMPARE(protocol::readU32(Board::bytes(current) + 4), sum);
    const uint32_t remaining = protocol::readU32(Board::bytes(current) + 12);
    const int soc = static_cast<uint8_t>(current[20]);
    QVERIFY(soc > 0 && soc < 100);
    // The capacity checked below is 100000, so remaining / 1000 is a percentage: 50400 gives 50.
    // One point of difference is allowed for rounding.
    QVERIFY(qAbs(int(remaining / 1000) - soc) <= 1);

    const QByteArray chip = board.data(CMD_READ_ZH_IC);
    for (int t = 8; t < 16; ++t)
        QVERIFY(chip[t] > 15 && chip[t] < 40);
    const QByteArray capacity = board.data(CMD_READ_CAPACITOR);
    QCOMPARE(protocol::readU32(Board::bytes(capacity)), 100000u);
    QCOMPARE(protocol::readU32(Board::bytes(capacity) + 4), 51200u);
    QCOMPARE(protocol::readU16(Board::bytes(capacity) + 20), uint16_t(0x58A1));
    QCOMPARE(capacity.mid(20, 4), QByteArray(reinterpret_cast<const char*>(board.model.eeprom()) + 20, 4));
}

void TestBoardModel::eepromWriteNeedsGuardAndRoom_data() {
    QTest::addColumn<int>("guard");
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("count");
    QTest::addColumn<bool>("stored");
    QTest::newRow("guarded") << int(protocol::WRITE_GUARD) << 128 << 2 << true;
    // 496 + 16 ends exactly at 512, the size of the EEPROM, while 500 + 16 in the last row would
    // run four bytes past it.
    QTest::newRow("up to the last byte") << int(protocol::WRITE_GUARD) << 496 << 16 << true;
    QTest::newRow("wrong guard") << 0x00 << 128 << 2 << false;
    QTest::newRow("past byte 511") << int(protocol::WRITE_GUARD) << 500 << 16 << false;
}

void TestBoardModel::eepromWriteNeedsGuardAndRoom() {
    QFETCH(int, guard);
    QFETCH(int, offset);
    QFETCH(int, count);
    QFETCH(bool, stored);
    Board board;
    const QByteArray before = imagebytes::imageOf(board.model);
    const QByteArray content(count, '\x5C');
    const QByteArray reply = board.ask(writeRequest(offset, content, static_cast<uint8_t>(guard)));
    const QByteArray after = imagebytes::imageOf(board.model);
    QCOMPARE(reply.isEmpty(), !stored);
    if (stored) {
        QCOMPARE(replyFault(reply, BOARD, CMD_WRITE_EEPROM), QString());
        QCOMPARE(after.mid(offset, count), content);
        // Reads the content back through the protocol too, from the 16-byte block around the
        // offset: 130 would read the block at 128 and look at its byte 2.
        QCOMPARE(board.data(CMD_READ_EEPROM, u16(offset & ~0xF)).mid(offset & 0xF, 1), content.left(1));
    } else {
        // A refused write is not cut short but dropped: bytes 500 to 511 would have fitted and
        // still must not change.
        QCOMPARE(after, before);
    }
}

void TestBoardModel::eepromReadStaysInside() {
    Board board;
    QCOMPARE(board.data(CMD_READ_EEPROM, u16(496)).size(), protocol::EEPROM_BLOCK_SIZE);
    // A read returns 16 bytes, so 497 would need byte 512, one past the end. The next request has
    // a single data byte, too short for an offset.
    QVERIFY(board.ask(request(CMD_READ_EEPROM, u16(497))).isEmpty());
    QVERIFY(board.ask(request(CMD_READ_EEPROM, QByteArray(1, '\0'))).isEmpty());
}

// Each row moves one limit so that the running pack breaks it. Cells lie between 3000 and 3600, so
// an upper limit of 3000 or a lower one of 3600 is crossed, and 16 times these does the same for
// the pack. The last two columns name the flag: 16 and 3 mean mask 0x08 in byte 16 of the current
// reply's data.
void TestBoardModel::flagsFollowThresholds_data() {
    QTest::addColumn<int>("offset");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<int>("flagByte");
    QTest::addColumn<int>("bit");
    QTest::newRow("cell overvoltage") << 128 << u16(3000) << 16 << 3;
    QTest::newRow("pack overvoltage") << 136 << u32(16 * 3000) << 16 << 4;
    QTest::newRow("charge over-temperature") << 152 << QByteArray(1, 10) << 16 << 1;
    QTest::newRow("charge under-temperature") << 154 << QByteArray(1, 45) << 16 << 2;
    QTest::newRow("cell undervoltage") << 132 << u16(3600) << 17 << 3;
    QTest::newRow("pack undervoltage") << 144 << u32(16 * 3600) << 17 << 4;
    QTest::newRow("discharge over-temperature") << 156 << QByteArray(1, 10) << 17 << 1;
    QTest::newRow("discharge under-temperature") << 158 << QByteArray(1, 45) << 17 << 2;
    QTest::newRow("charge over-current") << 108 << u32(100) << 16 << 0;
    QTest::newRow("charge cell difference") << 104 << u16(0) << 18 << 3;
    QTest::newRow("cell low warning") << 96 << u16(3600) << 19 << 6;
    QTest::newRow("pack low warning") << 100 << u32(16 * 3600) << 19 << 7;
    QTest::newRow("capacity low") << 24 << u16(90) << 19 << 5;
}

void TestBoardModel::flagsFollowThresholds() {
    QFETCH(int, offset);
    QFETCH(QByteArray, value);
    QFETCH(int, flagByte);
    QFETCH(int, bit);
    Board board;
    board.model.advance(1000);
    // The flag must be clear first, or the check after the write would prove nothing. No advance()
    // follows the write, so the flag has to obey the new limit on the next request.
    QCOMPARE(board.flagByte(flagByte) & (1 << bit), 0);
    board.write(offset, value);
    QCOMPARE(board.flagByte(flagByte) & (1 << bit), 1 << bit);
}

// Bit 0 of byte 285 allows charging and bit 1 discharging. 0x02 must stop the charge current and
// clear bit 7 of flag byte 16; once the profile discharges, 0x01 must do the same to that current
// and bit 7 of byte 17.
void TestBoardModel::switchByteGatesTheCurrent() {
    Board board;
    board.model.advance(1000);
    QVERIFY(board.current() > 0);
    QCOMPARE(board.flagByte(16) & 0x80, 0x80);
    board.write(285, QByteArray(1, 0x02));
    QCOMPARE(board.current(), 0);
    QCOMPARE(board.flagByte(16) & 0x80, 0);

    board.write(285, QByteArray(1, 0x03));
    board.model.advance(DISCHARGING_AT_MS);
    QVERIFY(board.current() < 0);
    QCOMPARE(board.flagByte(17) & 0x80, 0x80);
    board.write(285, QByteArray(1, 0x01));
    QCOMPARE(board.current(), 0);
    QCOMPARE(board.flagByte(17) & 0x80, 0);
}

void TestBoardModel::stateOfChargeFollowsTheCurrent() {
    Board board;
    const auto remaining = [&board] {
        return protocol::readU32(Board::bytes(board.data(CMD_READ_CURRENT_BA)) + 12);
    };
    const uint32_t start = remaining();
    board.model.advance(60000);
    const uint32_t charged = remaining();
    QVERIFY2(charged > start, qPrintable(QStringLiteral("%1 -> %2").arg(start).arg(charged)));
    // Brings the total to 180000 ms. The next value is compared with the one taken here, not with
    // the start, because the charge gained earlier need not be used up yet.
    board.model.advance(DISCHARGING_AT_MS - 60000);
    const uint32_t discharging = remaining();
    board.model.advance(30000);
    QVERIFY(remaining() < discharging);
    // Discharging is now blocked but charging is not, so the equality below also rests on the
    // profile not charging between 210000 and 240000 ms.
    board.write(285, QByteArray(1, 0x01));
    const uint32_t held = remaining();
    board.model.advance(30000);
    QCOMPARE(remaining(), held);
}

void TestBoardModel::balancingMaskFollowsItsThresholds() {
    Board board;
    // The mask follows the eight cell voltages of this reply, 8 * 2 = 16 bytes in; bit 0 stands
    // for the first cell.
    const auto mask = [&board] {
        return protocol::readU32(Board::bytes(board.data(CMD_READ_VOL_25_32)) + 16);
    };
    board.model.advance(1000);
    QCOMPARE(mask(), 0u);
    board.write(174, u16(3000));
    board.write(176, QByteArray(1, 20));
    board.model.advance(1000);
    const uint32_t balancing = mask();
    QVERIFY(balancing != 0);
    // Bits 16 to 31 belong to cells this pack does not have.
    QCOMPARE(balancing & ~0xFFFFu, 0u);
    const PackMeasurements m = board.model.measure();
    for (int cell = 0; cell < DEFAULT_CELLS; ++cell) {
        if (balancing & (1u << cell))
            QVERIFY(m.cells[cell] - m.lowestCell() > 10);
    }
    board.ask(request(CMD_BALANCE_SWITCH, QByteArray(1, char(protocol::SWITCH_OFF))));
    QCOMPARE(mask(), 0u);
}

void TestBoardModel::switchCommands_data() {
    QTest::addColumn<int>("command");
    QTest::addColumn<QByteArray>("requests");
    QTest::addColumn<QByteArray>("states");
    // 00 only asks for the state, 5A switches on and A5 switches off. The expected states differ
    // in the first byte alone, because heating starts off and balancing starts on.
    const QByteArray sequence = QByteArray::fromHex("005A00A500");
    QTest::newRow("heating") << int(CMD_HEAT_SWITCH) << sequence << QByteArray::fromHex("0010100000");
    QTest::newRow("balancing") << int(CMD_BALANCE_SWITCH) << sequence << QByteArray::fromHex("1010100000");
}

void TestBoardModel::switchCommands() {
    QFETCH(int, command);
    QFETCH(QByteArray, requests);
    QFETCH(QByteArray, states);
    Board board;
    for (int i = 0; i < requests.size(); ++i) {
        const QByteArray reply = board.ask(request(static_cast<uint8_t>(command), requests.mid(i, 1)));
        QCOMPARE(replyFault(reply, BOARD, static_cast<uint8_t>(command)), QString());
        QCOMPARE(dataOf(reply).left(1).toHex(), states.mid(i, 1).toHex());
    }
}

namespace {

// Ten bytes: the image size in four, its CRC in one, its sum in two, and three zeros. A crcError
// of 1 announces a CRC that the image cannot meet.
QByteArray announcement(const QByteArray& image, int crcError = 0) {
    QByteArray data = u32(static_cast<uint32_t>(image.size()));
    data.append(static_cast<char>(firmware::crc8(image) + crcError));
    data.append(u16(firmware::additiveSum(image)));
    data.append(QByteArray(3, '\0'));
    return data;
}

// Sends the packets the board asks for until it says 0; returns the packet numbers asked for and
// the last status.
QList<int> transfer(Board& board, const QByteArray& image, int* lastStatus) {
    QList<int> asked;
    int next = 1;
    // The limit of 100 ends the loop if the board keeps asking.
    while (next != 0 && asked.size() < 100) {
        asked.append(next);
        // Packets count from 1. With 64 bytes each, packet 3 of a 130-byte image starts at 128 and
        // holds the 2 bytes left.
        const QByteArray packet =
            image.mid((next - 1) * protocol::OTA_PACKET_SIZE, protocol::OTA_PACKET_SIZE);
        const QByteArray reply = board.data(CMD_ID_WRITE_OTA_DATA, u16(next) + packet);
        *lastStatus = static_cast<uint8_t>(reply[0]);
        // The reply is a status byte and the number of the packet wanted next, so 00 01 00 means
        // status 0 and packet 1.
        next = protocol::readU16(Board::bytes(reply) + 1);
    }
    return asked;
}

} // namespace

void TestBoardModel::firmwareTransferSucceeds() {
    Board board;
    const QByteArray image = imagebytes::pattern(130, 7, 3);
    QCOMPARE(board.data(CMD_ID_WRITE_OTA_TOTAL, announcement(image)), QByteArray(1, '\0'));
    // A packet other than the one asked for is asked for again.
    QCOMPARE(board.data(CMD_ID_WRITE_OTA_DATA, u16(2) + image.mid(64, 64)).toHex(), QByteArray("000100"));
    int status = -1;
    QCOMPARE(transfer(board, image, &status), (QList<int>{1, 2, 3}));
    QCOMPARE(status, 0);
    QCOMPARE(board.model.firmwareReceiver().lastImage(), image);
}

void TestBoardModel::firmwareRefusal_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("discharging") << 1;
    QTest::newRow("too large") << 2;
    QTest::newRow("protected") << 3;
    QTest::newRow("other") << 9;
}

void TestBoardModel::firmwareRefusal() {
    QFETCH(int, status);
    Board board;
    board.model.setFirmwareStatus(static_cast<uint8_t>(status));
    const QByteArray image = imagebytes::pattern(100, 7, 3);
    const QByteArray reply = board.ask(request(CMD_ID_WRITE_OTA_TOTAL, announcement(image)));
    QCOMPARE(replyFault(reply, BOARD, CMD_ID_WRITE_OTA_TOTAL), QString());
    QCOMPARE(int(static_cast<uint8_t>(dataOf(reply)[0])), status);
    // The refusal has to last: a packet sent all the same gets a status other than 0, and packet
    // number 0, which would end transfer().
    const QByteArray packet = board.data(CMD_ID_WRITE_OTA_DATA, u16(1) + image.left(64));
    QVERIFY(packet[0] != 0);
    QCOMPARE(protocol::readU16(Board::bytes(packet) + 1), uint16_t(0));
}

void TestBoardModel::firmwareCheckFailureIsReported() {
    Board board;
    const QByteArray image = imagebytes::pattern(64, 7, 3);
    // The wrong CRC is accepted here because the board has no image to compare it with yet. It
    // shows in the reply to the single packet, which also ends the transfer.
    QCOMPARE(board.data(CMD_ID_WRITE_OTA_TOTAL, announcement(image, 1)), QByteArray(1, '\0'));
    int status = 0;
    QCOMPARE(transfer(board, image, &status), QList<int>{1});
    QVERIFY(status != 0);
    QVERIFY(board.model.firmwareReceiver().lastImage().isEmpty());
}

void TestBoardModel::parameterFileMustHoldExactlyTheDigits_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");
    const QByteArray digits = QByteArray(protocol::EEPROM_SIZE, '\x5a').toHex();
    QTest::newRow("exact digits") << digits << QString();
    QTest::newRow("digits and a line end") << digits + "\n" << QString();
    // Two characters replace two, so the length stays 1024; this row and the next fail for their
    // content, not their size.
    QTest::newRow("a non-hex pair") << QByteArray(digits).replace(10, 2, "zz") << "hexadecimal digits";
    QTest::newRow("1024 bytes of text") << QByteArray(1024, 'q') << "hexadecimal digits";
    QTest::newRow("one digit short") << digits.left(1023) << "hexadecimal digits";
    QTest::newRow("missing file") << QByteArray() << "no such file";
}

void TestBoardModel::parameterFileMustHoldExactlyTheDigits() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.eeprom");
    if (!content.isEmpty()) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        // The file closes at the end of this block, so the bytes are written out before the model
        // loads them.
        file.write(content);
    }
    Board board;
    const QByteArray before = imagebytes::imageOf(board.model);
    QString error;
    const bool loaded = board.model.loadEeprom(path, &error);
    QCOMPARE(loaded, reason.isEmpty());
    // Any text contains the empty string, so the rows that load make no demand on the error.
    QVERIFY2(error.contains(reason), qPrintable(error));
    const QByteArray after = imagebytes::imageOf(board.model);
    QCOMPARE(after, loaded ? QByteArray(protocol::EEPROM_SIZE, '\x5a') : before);
}

// Comparing the text form ties the model's built-in set to the template file, so a change to one
// needs the same change in the other.
void TestBoardModel::builtInSetIsTheShippedTemplate() {
    const QString path = templatePath();
    QFile file(path);
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(path));
    const QByteArray text = file.readAll();
    QCOMPARE(text.size(), EepromFile::FILE_SIZE);
    Board board;
    QCOMPARE(EepromFile::format(board.model.eeprom()), text);
    const uint8_t* e = board.model.eeprom();
    QCOMPARE(e[28] + e[29], DEFAULT_CELLS);
    QCOMPARE(e[285], uint8_t(0x03));
    // The cell limits must keep their order, from overvoltage at 128 through 130 and 134 down to
    // undervoltage at 132. The pack limits below are 16 times the cell ones.
    QVERIFY(protocol::readU16(e + 128) > protocol::readU16(e + 130));
    QVERIFY(protocol::readU16(e + 130) > protocol::readU16(e + 134));
    QVERIFY(protocol::readU16(e + 134) > protocol::readU16(e + 132));
    QCOMPARE(protocol::readU32(e + 136), DEFAULT_CELLS * uint32_t(protocol::readU16(e + 128)));
    QCOMPARE(protocol::readU32(e + 144), DEFAULT_CELLS * uint32_t(protocol::readU16(e + 132)));
}

QTEST_GUILESS_MAIN(TestBoardModel)
#include "tst_board_model.moc"
