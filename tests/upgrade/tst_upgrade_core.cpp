// The firmware transfer's core without the window: checks, packet plans, the host's answer to
// each reply, the files it refuses, whole transfers against the simulated board on a loopback,
// the console's hex input and log lines, and the access code's stored hash.

#include "link/serial_port_manager.h"
#include "session/board_session.h"
#include "session/firmware_job.h"
#include "sim/loopback_transport.h"
#include "support/loopback_link.h"
#include "upgrade/access_code.h"
#include "upgrade/firmware_checks.h"
#include "upgrade/firmware_image.h"
#include "upgrade/traffic_log.h"
#include "upgrade/transfer_steps.h"

#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

// Qt needs these declarations to carry the types in test data columns. They must stand outside the
// namespace and before the first addColumn or QFETCH that uses them.
Q_DECLARE_METATYPE(firmware::Step::Kind)
Q_DECLARE_METATYPE(firmware::LoadProblem)
Q_DECLARE_METATYPE(trafficlog::Direction)

namespace {

constexpr uint8_t ADDR = protocol::DEFAULT_ADDRESS;
constexpr int CRC_OF_300_FF = 0x4B; // computed apart from the code under test

// i * 7 alone repeats its low byte every 256 bytes; i / 251 shifts it along, so byte 256 is 1
// while byte 0 is 0. Neighbouring packets differ too: byte 64 is 0xC0. A packet cut from the wrong
// place therefore fails the comparison.
QByteArray patternImage(int size) {
    QByteArray bytes(size, '\0');
    for (int i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 7 + i / 251) & 0xFF);
    return bytes;
}

// The board's reply to a packet: one status byte, then in two bytes the number of the packet it
// wants next.
QByteArray packetReply(uint8_t status, uint16_t next) {
    QByteArray data(3, '\0');
    data[0] = static_cast<char>(status);
    protocol::writeU16(reinterpret_cast<uint8_t*>(data.data()) + 1, next);
    return protocol::buildFrame(ADDR, CMD_ID_WRITE_OTA_DATA, data);
}

// The pointer is into the frame's own buffer, so the frame must outlive it and stay unchanged.
const uint8_t* bytesOf(const QByteArray& frame) {
    return reinterpret_cast<const uint8_t*>(frame.constData());
}

// The packet number is the first two bytes of the request's data, right behind the header. Only
// meaningful for CMD_ID_WRITE_OTA_DATA requests.
uint16_t packetNumberOf(const QByteArray& request) {
    return protocol::readU16(bytesOf(request) + protocol::HEADER_SIZE);
}

// A session on a loopback to the simulated board, running a transfer as kelvane-cli does.
struct LoopTransfer {
    // Records each request the board serves, in order. The command is the third byte of a frame.
    // Version requests are left out, so the list holds the announcement and the packets but not
    // the opening barrier. The handler keeps a pointer to this object, which therefore must not be
    // copied or moved.
    explicit LoopTransfer(const QStringList& faults) : loop(faults) {
        QObject::connect(&board(), &LoopbackTransport::served,
                         [this](int, const QByteArray& request, const QByteArray&, const QStringList&) {
                             if (static_cast<uint8_t>(request[2]) != CMD_READ_VERSION)
                                 requests << request;
                         });
    }
    LoopbackTransport& board() { return loop.board(); }

    // Runs the transfer to its end; the last step says how it ended.
    firmware::Step run(const firmware::Image& image) {
        // The job lives only for this call, so the step is returned by value and the image need
        // not outlive run().
        FirmwareJob transfer(image);
        loop.run(transfer);
        return transfer.lastStep();
    }

    // Repeats stay in the list, in the order sent, so a packet asked for twice shows up twice.
    QList<uint16_t> packetNumbersSent() const {
        QList<uint16_t> numbers;
        for (const QByteArray& request : requests) {
            if (static_cast<uint8_t>(request[2]) == CMD_ID_WRITE_OTA_DATA)
                numbers << packetNumberOf(request);
        }
        return numbers;
    }

    LoopbackSession loop;
    QList<QByteArray> requests;
};

} // namespace

// Tests the transfer from its parts up to the whole. Check values, packet plans and answers to
// replies run on plain data; the transfer tests then put them together on a loopback with faults.
// The access code tests share one settings entry, which init() clears.
class UpgradeCoreTest : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls this before every test function and every data row, so no test sees a code
    // stored by an earlier one.
    void init() {
        QSettings(QStringLiteral("kelvane"), QStringLiteral("Com")).remove(QStringLiteral("AccessCodeHash"));
    }

    void checkValues_data();
    void checkValues();
    void packetPlan_data();
    void packetPlan();
    void answerToPacketReply_data();
    void answerToPacketReply();
    void answerToAnnouncementReply_data();
    void answerToAnnouncementReply();
    void refusalMessages_data();
    void refusalMessages();
    void refusedFiles_data();
    void refusedFiles();
    void largestImageIsAccepted();

    void transferDeliversTheImage_data();
    void transferDeliversTheImage();
    void boardRefusalEndsTheTransfer_data();
    void boardRefusalEndsTheTransfer();

    void hexInput_data();
    void hexInput();
    void logLines_data();
    void logLines();

    void storedCodeMatchesExactly();
    void emptyCodeIsNeverStoredNorAccepted();
    void defaultHashRejectsOtherCodes();
    void hashFollowsPbkdf2();
    void unreadableStoredHashMatchesNothing_data();
    void unreadableStoredHashMatchesNothing();
};

void UpgradeCoreTest::checkValues_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("crc");
    QTest::addColumn<int>("sum");
    // 97 + 98 + 99 is 294, or 0x0126.
    QTest::newRow("abc") << QByteArray("abc") << 0x5F << 0x0126;
    QTest::newRow("check string") << QByteArray("123456789") << 0xF4 << 0x01DD;
    // 300 * 255 is 76500, past the 16 bits of the sum, which keeps 76500 - 65536 = 10964.
    QTest::newRow("sum wraps") << QByteArray(300, '\xFF') << CRC_OF_300_FF << (300 * 255) % 65536;
}

void UpgradeCoreTest::checkValues() {
    QFETCH(QByteArray, bytes);
    const firmware::Image image(bytes);
    QFETCH(int, crc);
    QFETCH(int, sum);
    QCOMPARE(int(image.crc()), crc);
    QCOMPARE(int(image.sum()), sum);
}

void UpgradeCoreTest::packetPlan_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QList<int>>("lengths");
    QTest::newRow("130 bytes") << 130 << QList<int>{64, 64, 2};
    // An exact multiple of 64 must not be followed by an empty packet.
    QTest::newRow("128 bytes") << 128 << QList<int>{64, 64};
    QTest::newRow("one byte") << 1 << QList<int>{1};
    QTest::newRow("65 bytes") << 65 << QList<int>{64, 1};
}

void UpgradeCoreTest::packetPlan() {
    QFETCH(int, size);
    QFETCH(QList<int>, lengths);
    const QByteArray bytes = patternImage(size);
    const firmware::Image image(bytes);
    QCOMPARE(int(image.packetCount()), lengths.size());
    QByteArray joined;
    // Packets count from 1 and the list of lengths from 0. Joining the packets shows that they
    // neither overlap nor leave a gap, which the lengths alone would not.
    for (int p = 1; p <= lengths.size(); ++p) {
        const firmware::Packet packet = image.packet(static_cast<uint16_t>(p));
        QCOMPARE(int(packet.number), p);
        QCOMPARE(packet.bytes.size(), lengths[p - 1]);
        joined += packet.bytes;
    }
    QCOMPARE(joined, bytes);
}

// In these rows 130 bytes make packets 1 to 3, the last with 2 bytes, and 128 bytes make two full
// ones. Rows that send no packet fill the packet columns with 0 and empty bytes, which are not
// compared.
void UpgradeCoreTest::answerToPacketReply_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("next");
    QTest::addColumn<firmware::Step::Kind>("kind");
    QTest::addColumn<int>("packetNumber");
    QTest::addColumn<QByteArray>("packetBytes");
    QTest::addColumn<QString>("logLine");
    const QByteArray image = patternImage(130);
    const QByteArray full = patternImage(128);
    QTest::newRow("next packet") << 130 << 0 << 2 << firmware::Step::SendPacket << 2 << image.mid(64, 64)
                                 << "";
    QTest::newRow("last, short packet")
        << 130 << 0 << 3 << firmware::Step::SendPacket << 3 << image.mid(128) << "last packet";
    // Packet 2 of 2 is full and still the last: its number decides, not a short length.
    QTest::newRow("last, full packet")
        << 128 << 0 << 2 << firmware::Step::SendPacket << 2 << full.mid(64) << "last packet";
    // A number past the end is no failure. The host answers with packet 0 and 64 zero bytes, which
    // leaves it to the board to ask again.
    QTest::newRow("packet 7 of 3") << 130 << 0 << 7 << firmware::Step::SendPacket << 0 << QByteArray(64, '\0')
                                   << "over, 0 packet";
    // Status 0 with next packet 0 is how the board says that it has the whole image.
    QTest::newRow("complete") << 130 << 0 << 0 << firmware::Step::Finished << 0 << QByteArray() << "";
    QTest::newRow("refused at the end")
        << 130 << 4 << 0 << firmware::Step::Refused << 0 << QByteArray() << "";
    // The status goes before the packet number: with status 2 the transfer is refused, although
    // packet 5 is named and would be past the end as well.
    QTest::newRow("refused naming a packet")
        << 130 << 2 << 5 << firmware::Step::Refused << 0 << QByteArray() << "";
}

void UpgradeCoreTest::answerToPacketReply() {
    QFETCH(int, size);
    QFETCH(int, status);
    QFETCH(int, next);
    QFETCH(firmware::Step::Kind, kind);
    QFETCH(int, packetNumber);
    QFETCH(QByteArray, packetBytes);
    QFETCH(QString, logLine);
    const firmware::Image image(patternImage(size));
    const QByteArray reply = packetReply(static_cast<uint8_t>(status), static_cast<uint16_t>(next));
    const firmware::Step step = firmware::afterPacketReply(bytesOf(reply), image);
    QCOMPARE(step.kind, kind);
    QCOMPARE(QString::fromLatin1(step.logLine), logLine);
    // Only a refusal has its status checked, and only a step that sends has a packet to compare.
    if (kind == firmware::Step::Refused)
        QCOMPARE(int(step.status), status);
    if (kind != firmware::Step::SendPacket)
        return;
    QCOMPARE(int(step.packet.number), packetNumber);
    QCOMPARE(step.packet.bytes, packetBytes);
    // The board may ask for the same packet again: it gets the same packet.
    const firmware::Step again = firmware::afterPacketReply(bytesOf(reply), image);
    QCOMPARE(again.packet.bytes, step.packet.bytes);
}

// The announcement's reply carries a status alone, with no packet number, so acceptance always
// leads to packet 1.
void UpgradeCoreTest::answerToAnnouncementReply_data() {
    QTest::addColumn<int>("size");
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<firmware::Step::Kind>("kind");
    QTest::addColumn<int>("firstPacketLength");
    QTest::newRow("accepted") << 130 << QByteArray(1, '\0') << firmware::Step::SendPacket << 64;
    QTest::newRow("accepted, image shorter than a packet")
        << 20 << QByteArray(1, '\0') << firmware::Step::SendPacket << 20;
    QTest::newRow("refused") << 130 << QByteArray(1, '\x03') << firmware::Step::Refused << 0;
    // A reply without data has no status byte. It must come out as Malformed, not as a status
    // taken from whatever bytes follow the header.
    QTest::newRow("no status") << 130 << QByteArray() << firmware::Step::Malformed << 0;
}

void UpgradeCoreTest::answerToAnnouncementReply() {
    QFETCH(int, size);
    QFETCH(QByteArray, data);
    QFETCH(firmware::Step::Kind, kind);
    QFETCH(int, firstPacketLength);
    const firmware::Image image(patternImage(size));
    const QByteArray reply = protocol::buildFrame(ADDR, CMD_ID_WRITE_OTA_TOTAL, data);
    const firmware::Step step = firmware::afterAnnouncementReply(bytesOf(reply), image);
    QCOMPARE(step.kind, kind);
    if (kind == firmware::Step::SendPacket) {
        QCOMPARE(int(step.packet.number), 1);
        // left() gives the whole image when it is shorter than a packet, as with the 20-byte row.
        QCOMPARE(step.packet.bytes, image.bytes().left(firstPacketLength));
    }
}

// Each status has two texts, a Chinese message and an English reason. Statuses 1 to 3 have their
// own wording; others, up to the largest byte 255, share one that shows the number.
void UpgradeCoreTest::refusalMessages_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("reason");
    QTest::newRow("1") << 1 << "升级失败！正在放电"
                       << "the board refused the upgrade: the pack is discharging (status 1)";
    QTest::newRow("2") << 2 << "升级失败！文件太大"
                       << "the board refused the upgrade: the image is too large (status 2)";
    QTest::newRow("3") << 3 << "升级失败！受保护"
                       << "the board refused the upgrade: the board is protected (status 3)";
    QTest::newRow("9") << 9 << "升级失败！未知原因(9)"
                       << "the board refused the upgrade: reason unspecified (status 9)";
    QTest::newRow("255") << 255 << "升级失败！未知原因(255)"
                         << "the board refused the upgrade: reason unspecified (status 255)";
}

void UpgradeCoreTest::refusalMessages() {
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QString, reason);
    QCOMPARE(firmware::refusalMessage(static_cast<uint8_t>(status)), message);
    QCOMPARE(firmware::refusalReason(static_cast<uint8_t>(status)), reason);
}

// A size of -1 creates nothing and -2 creates a folder. An empty file counts as Missing here, the
// same problem as no file at all.
void UpgradeCoreTest::refusedFiles_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<qint64>("size");
    QTest::addColumn<firmware::LoadProblem>("problem");
    QTest::newRow("missing") << "missing.bin" << qint64(-1) << firmware::LoadProblem::Missing;
    QTest::newRow("empty") << "empty.bin" << qint64(0) << firmware::LoadProblem::Missing;
    QTest::newRow("a folder") << "folder.bin" << qint64(-2) << firmware::LoadProblem::Unreadable;
    // One byte more would need packet 65536, which does not fit the 16-bit packet number.
    QTest::newRow("one byte more than 65535 packets")
        << "large.bin" << firmware::MAX_IMAGE_SIZE + 1 << firmware::LoadProblem::TooLarge;
}

void UpgradeCoreTest::refusedFiles() {
    QFETCH(QString, name);
    QFETCH(qint64, size);
    QFETCH(firmware::LoadProblem, problem);
    QTemporaryDir dir;
    const QString path = dir.filePath(name);
    if (size == -2) {
        QVERIFY(QDir(dir.path()).mkdir(name));
    } else if (size >= 0) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.resize(size));
    }
    QCOMPARE(firmware::load(path).problem, problem);
}

// The other side of the limit: 65535 packets of 64 bytes, 4194240 bytes in all, still load, and
// the last packet is a full one.
void UpgradeCoreTest::largestImageIsAccepted() {
    QTemporaryDir dir;
    QFile file(dir.filePath("largest.bin"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    QVERIFY(file.resize(firmware::MAX_IMAGE_SIZE));
    // Closed first, so that load() opens a finished file of the full length.
    file.close();
    const firmware::Loaded loaded = firmware::load(file.fileName());
    QCOMPARE(loaded.problem, firmware::LoadProblem::None);
    QCOMPARE(int(loaded.image.packetCount()), 65535);
    QCOMPARE(loaded.image.packet(65535).bytes.size(), 64);
}

// The board counts the barrier that goes first on the port just opened as its request 1.
void UpgradeCoreTest::transferDeliversTheImage_data() {
    // Request 2 is then the announcement, request 3 packet 1 and request 4 packet 2, so the rules
    // with n=4 act on the reply to packet 2.
    QTest::addColumn<int>("size");
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QList<uint16_t>>("packets");
    QTest::newRow("130 bytes") << 130 << QStringList() << QList<uint16_t>{1, 2, 3};
    QTest::newRow("packet 2 asked for again")
        << 130 << QStringList{"ota-again:n=4"} << QList<uint16_t>{1, 2, 2, 3};
    // The host answers the number past the end with packet 0. The board then asks for packet 2
    // again, and the transfer goes on from there.
    QTest::newRow("a packet past the last asked for")
        << 130 << QStringList{"ota-beyond:n=4"} << QList<uint16_t>{1, 2, 0, 2, 3};
    // 19195 bytes: 299 full packets and one of 59. The empty list means that the packet numbers
    // are not compared, only the outcome and the image.
    QTest::newRow("every reply split, 300 packets")
        << 64 * 300 - 5 << QStringList{"split"} << QList<uint16_t>();
}

void UpgradeCoreTest::transferDeliversTheImage() {
    QFETCH(int, size);
    QFETCH(QStringList, faults);
    QFETCH(QList<uint16_t>, packets);
    LoopTransfer transfer(faults);
    QVERIFY(transfer.loop.isReady());
    const firmware::Image image(patternImage(size));
    QCOMPARE(transfer.run(image).kind, firmware::Step::Finished);
    // Comparing the board's image shows that repeated packets and the zero bytes of packet 0 did
    // not end up in it.
    QCOMPARE(transfer.board().model().firmwareReceiver().lastImage(), image.bytes());
    if (!packets.isEmpty())
        QCOMPARE(transfer.packetNumbersSent(), packets);
}

// The requests column leaves out the barrier, so it is one less than n: a refusal at n=4 comes
// after the announcement and two packets, 3 requests. A rule without a status refuses with 1.
void UpgradeCoreTest::boardRefusalEndsTheTransfer_data() {
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("requests");
    QTest::newRow("announcement refused") << QStringList{"ota-refuse:n=2,status=3"} << 3 << 1;
    QTest::newRow("packet refused, transfer over") << QStringList{"ota-refuse:n=4,status=9"} << 9 << 3;
    QTest::newRow("packet refused, next packet named")
        << QStringList{"ota-refuse-next:n=3,status=2"} << 2 << 2;
    QTest::newRow("default status") << QStringList{"ota-refuse:n=3"} << 1 << 2;
}

void UpgradeCoreTest::boardRefusalEndsTheTransfer() {
    QFETCH(QStringList, faults);
    QFETCH(int, status);
    QFETCH(int, requests);
    LoopTransfer transfer(faults);
    QVERIFY(transfer.loop.isReady());
    // 300 bytes are 5 packets, so each refusal falls before the last one. The temporary image
    // lives until run() returns, which is as long as the job needs it.
    const firmware::Step last = transfer.run(firmware::Image(patternImage(300)));
    QCOMPARE(last.kind, firmware::Step::Refused);
    QCOMPARE(int(last.status), status);
    // An exact count shows that the host sends nothing more once refused, even when the board
    // names a next packet.
    QCOMPARE(transfer.requests.size(), requests);
    // The board must not take a partly received image for a complete one.
    QVERIFY(transfer.board().model().firmwareReceiver().lastImage().isEmpty());
}

void UpgradeCoreTest::hexInput_data() {
    QTest::addColumn<QString>("digits");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("version request") << "3B162801003F000D0A" << QByteArray::fromHex("3B162801003F000D0A");
    // Digits pair up from the left and a digit left over is dropped. The expected byte is written
    // out as 3B because fromHex() pairs from the right and would turn 3B1 into 03 B1.
    QTest::newRow("odd digit ignored") << "3B1" << QByteArray::fromHex("3B");
    QTest::newRow("lower case") << "ab0f" << QByteArray::fromHex("AB0F");
    QTest::newRow("empty") << "" << QByteArray();
}

void UpgradeCoreTest::hexInput() {
    QFETCH(QString, digits);
    QFETCH(QByteArray, bytes);
    QCOMPARE(trafficlog::parseHex(digits), bytes);
}

// Every byte is written as two capital digits and a blank, so a blank also stands before the
// closing tag. Colour and arrow tell the direction, and a line without bytes still keeps its time
// and direction.
void UpgradeCoreTest::logLines_data() {
    QTest::addColumn<trafficlog::Direction>("direction");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("line");
    QTest::newRow("sent") << trafficlog::Direction::Sent << QByteArray::fromHex("3B162801003F000D0A")
                          << "<font color=\"#FF0000\">[09:05:03:047] TX→3B 16 28 01 00 3F 00 0D 0A </font> ";
    QTest::newRow("received") << trafficlog::Direction::Received << QByteArray::fromHex("0aff")
                              << "<font color=\"#0000FF\">[09:05:03:047] RX←0A FF </font> ";
    QTest::newRow("nothing sent") << trafficlog::Direction::Sent << QByteArray()
                                  << "<font color=\"#FF0000\">[09:05:03:047] TX→</font> ";
}

void UpgradeCoreTest::logLines() {
    QFETCH(trafficlog::Direction, direction);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, line);
    // The time is passed in, so the text can be compared exactly; 9, 5, 3 and 47 show the padding
    // to two digits and to three for the milliseconds.
    QCOMPARE(trafficlog::line(direction, bytes, QTime(9, 5, 3, 47)), line);
}

// Case and a trailing blank both count: nothing is trimmed or folded before the comparison.
void UpgradeCoreTest::storedCodeMatchesExactly() {
    QVERIFY(accesscode::store(QStringLiteral("Service-7")));
    QVERIFY(accesscode::matches(QStringLiteral("Service-7")));
    QVERIFY(!accesscode::matches(QStringLiteral("service-7")));
    QVERIFY(!accesscode::matches(QStringLiteral("Service-7 ")));
    const QString stored = QSettings(QStringLiteral("kelvane"), QStringLiteral("Com"))
                               .value(QStringLiteral("AccessCodeHash"))
                               .toString();
    QVERIFY(stored.startsWith(QStringLiteral("pbkdf2-sha256:")));
    QVERIFY(!stored.contains(QStringLiteral("Service-7")));
    // A fresh salt each time: the same code never gives the same stored text.
    QVERIFY(accesscode::store(QStringLiteral("Service-7")));
    // The first stored text is still held in stored, so this compares it with the one just
    // written.
    QVERIFY(
        QSettings(QStringLiteral("kelvane"), QStringLiteral("Com")).value(QStringLiteral("AccessCodeHash")) !=
        stored);
}

// The empty code must fail both with nothing stored and with another code stored, so that an empty
// entry never opens anything.
void UpgradeCoreTest::emptyCodeIsNeverStoredNorAccepted() {
    QVERIFY(!accesscode::store(QString()));
    QVERIFY(!accesscode::matches(QString()));
    QVERIFY(accesscode::store(QStringLiteral("x")));
    QVERIFY(!accesscode::matches(QString()));
}

// init() has removed the stored hash, so these codes are tried against what applies when no code
// has been set.
void UpgradeCoreTest::defaultHashRejectsOtherCodes() {
    QVERIFY(!accesscode::matches(QStringLiteral("KTR")));
    QVERIFY(!accesscode::matches(QStringLiteral("password")));
}

// RFC 7914's PBKDF2-HMAC-SHA256 vectors.
void UpgradeCoreTest::hashFollowsPbkdf2() {
    // The encoded text has four fields split by colons: scheme, iterations, salt in hex (73616c74
    // is "salt") and the 32-byte hash in hex. Existing settings hold this form, so changing it
    // would make stored codes unreadable.
    QCOMPARE(
        accesscode::encode(QStringLiteral("password"), QByteArray("salt"), 1),
        QStringLiteral(
            "pbkdf2-sha256:1:73616c74:120fb6cffcf8b32c43e7225256c4f837a86548c92ccc35480805987cb70be17b"));
    QCOMPARE(
        accesscode::encode(QStringLiteral("password"), QByteArray("salt"), 2),
        QStringLiteral(
            "pbkdf2-sha256:2:73616c74:ae4d0c95af6b46d32d0adff928f06dd02a303f8ef3c251dfd6e2d85a95474c43"));
    // verify() is given no iteration count or salt and has to take both from the stored text, here
    // 3 and "salt".
    QVERIFY(accesscode::verify(QStringLiteral("password"),
                               accesscode::encode(QStringLiteral("password"), "salt", 3)));
}

void UpgradeCoreTest::unreadableStoredHashMatchesNothing_data() {
    QTest::addColumn<QString>("stored");
    const QString good = accesscode::encode(QStringLiteral("code"), QByteArray("salt"), 2);
    // Only the scheme name is changed. Code, salt and hash would still fit, so the scheme alone
    // must cause the refusal.
    QTest::newRow("other scheme") << QString(good).replace(QStringLiteral("pbkdf2-sha256"),
                                                           QStringLiteral("md5"));
    QTest::newRow("no iterations") << QStringLiteral("pbkdf2-sha256:0:73616c74:00");
    // Three fields instead of four: the hash is absent.
    QTest::newRow("too few fields") << QStringLiteral("pbkdf2-sha256:2:73616c74");
    // This one is well formed and differs only in the code, so it has to fail on the hash
    // comparison itself.
    QTest::newRow("hash of another code")
        << accesscode::encode(QStringLiteral("other"), QByteArray("salt"), 2);
}

void UpgradeCoreTest::unreadableStoredHashMatchesNothing() {
    QFETCH(QString, stored);
    // verify() takes the stored text as an argument, so damaged text can be tried without writing
    // it to the settings.
    QVERIFY(!accesscode::verify(QStringLiteral("code"), stored));
}

QTEST_GUILESS_MAIN(UpgradeCoreTest)
#include "tst_upgrade_core.moc"
