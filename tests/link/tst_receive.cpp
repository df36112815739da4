/*
 * Feeds reply frames to a SerialPortManager whose port is closed and checks the log, the replies
 * handed on through callback and the requests left in the queue. Requests are queued but not
 * started, so the head of the queue stands for the request in flight. ReceiveData finds a frame in
 * the bytes and checks it; an eeprom block reaches the image before callback is emitted, and only
 * after callback does the answered request leave the queue and the next one go out. A function
 * ending in _data fills the table for the test of the same name, which runs once per row.
 */
#include "link/serial_port_manager.h"
#include "session/board_image.h"
#include "support/log_capture.h"
#include "support/reply_frames.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QtTest>

using namespace protocol;

namespace {

constexpr uint8_t ADDR = 0x16;

// Requests and replies share one layout: start byte, address, command, data length, data, two
// checksum bytes with the low byte first, then 0d 0a. A frame is therefore 8 bytes longer than its
// data, which the rows below rely on when they index into one.
QByteArray reply(uint8_t cmd, const QByteArray& data, uint8_t address = ADDR) {
    return buildFrame(address, cmd, data);
}

QByteArray zeros(int n) {
    return QByteArray(n, '\0');
}

// Version text "1.2.3": no byte of the frame, from any address, is a start byte.
QByteArray versionReply(uint8_t address = ADDR) {
    return replyframes::versionReply("1.2.3", address);
}
QByteArray volReply() {
    return reply(CMD_READ_VOL_1_12, zeros(24));
}

QByteArray request(uint8_t cmd) {
    return buildFrame(ADDR, cmd, zeros(1));
}

// The line shows the whole receive buffer, not just the frame taken from it: two frames in one
// chunk appear together.
QString processLine(const QByteArray& buffer) {
    return QStringLiteral("SerialPortManager::processData \"%1\"").arg(QString::fromLatin1(buffer.toHex()));
}
QString txLine(const QByteArray& frame) {
    return QStringLiteral("tx: \"%1\"").arg(QString::fromLatin1(frame.toHex()));
}

// Works on a copy, so the caller's frame stays intact and calls can be nested to damage several
// bytes. index must lie inside the frame.
QByteArray withByte(QByteArray frame, int index, char value) {
    frame[index] = value;
    return frame;
}

QByteArray imageBytes(const BoardImage& image, int offset, int count) {
    return image.range(offset, count);
}

// A manager with requests queued (not started: the port stays closed) that records what it hands on.
struct Link {
    // Each byte of queuedCommands is one command code, queued in order: "\x28\x24" puts a version
    // read at the head and a voltage read behind it. Without an argument the queue stays empty.
    explicit Link(const QByteArray& queuedCommands = {}) {
        for (char cmd : queuedCommands)
            queue(request(static_cast<uint8_t>(cmd)));
        image.follow(manager);
        // The slot runs directly inside ReceiveData, so handedOn is complete when that call
        // returns.
        QObject::connect(&manager, &SerialPortManager::callback,
                         [this](const Reply& reply) { handedOn.append(static_cast<char>(reply.command)); });
    }
    void queue(const QByteArray& frame) {
        manager.AddBufToQueue(reinterpret_cast<const uint8_t*>(frame.constData()), frame.size());
    }

    SerialPortManager manager;
    BoardImage image;
    QByteArray handedOn;
};

} // namespace

class Receiving : public QObject {
    Q_OBJECT
private slots:
    // queued holds the codes for Link, chunks the separate ReceiveData calls, log the exact lines
    // in order, handedOn the codes seen by callback and left the requests still queued. A tx line
    // in log means that an answer made the next request go out without StartSend.
    void chunkSequences_data() {
        QTest::addColumn<QByteArray>("queued");
        QTest::addColumn<QByteArrayList>("chunks");
        QTest::addColumn<QStringList>("log");
        QTest::addColumn<QByteArray>("handedOn");
        QTest::addColumn<int>("left");

        const QByteArray v = versionReply();
        const QByteArray a = volReply();
        const QByteArray version(1, char(CMD_READ_VERSION));
        // Noise in front of a frame is gone by the time the buffer is logged, so rows that begin
        // with noise can expect these same lines.
        const QStringList clean{processLine(v), "CMD_READ_VERSION"};

        QTest::newRow("clean frame") << version << QByteArrayList{v} << clean << version << 0;
        // Cuts the reply at each inner position, so the break falls in the header, the data, the
        // checksum and the end bytes in turn. The log must equal that of the uncut frame: an
        // incomplete frame is not reported.
        for (int k = 1; k < v.size(); ++k)
            QTest::addRow("split at %d", k)
                << version << QByteArrayList{v.left(k), v.mid(k)} << clean << version << 0;
        // The second reply was on hand before the next request went out: it cannot answer it.
        QTest::newRow("two frames in one chunk")
            << QByteArray("\x24\x28") << QByteArrayList{a + v}
            << QStringList{processLine(a + v), "CMD_READ_VOL_1_12", "stale bytes dropped 24",
                           txLine(request(CMD_READ_VERSION))}
            << QByteArray("\x24") << 1;
        // The first copy answers the head. The second, 24 bytes long, is dropped before the
        // voltage request is written, so it cannot be held against that request.
        QTest::newRow("reply repeated by the board")
            << QByteArray("\x28\x24") << QByteArrayList{v + v}
            << QStringList{processLine(v + v), "CMD_READ_VERSION", "stale bytes dropped 24",
                           txLine(request(CMD_READ_VOL_1_12))}
            << QByteArray("\x28") << 1;
        // The explicit length is needed because the bytes begin with a zero, where a plain literal
        // would end. Bytes ahead of a start byte are skipped without a log line.
        QTest::newRow("noise 00 ff before a frame")
            << version << QByteArrayList{QByteArray("\x00\xff", 2) + v} << clean << version << 0;
        // The stray 3b opens a header with address 0, which is refused. The search then passes
        // over 0x17 and finds the real frame.
        QTest::newRow("stray start byte and noise")
            << version << QByteArrayList{QByteArray("\x3b\x00\x17", 3) + v}
            << QStringList{"battery addr error 0"} + clean << version << 0;
        // The real start byte stands where the address belongs, and 59 is 0x3b. It goes with the
        // refused header; the rest of the frame holds no other start byte, so the reply is lost
        // and its request stays queued.
        QTest::newRow("stray start byte right before a frame")
            << version << QByteArrayList{"\x3b" + v} << QStringList{"battery addr error 59"} << QByteArray()
            << 1;
        // Addresses below 0x16 or above 0x1e are refused at the header and logged in decimal, 0x15
        // as 21. 0x17 and 0x1e in the next rows pass this check and are dropped only because the
        // request went to 0x16.
        for (int address : {0x15, 0x1f, 0x20})
            QTest::addRow("address 0x%x, then a good frame", address)
                << version << QByteArrayList{versionReply(static_cast<uint8_t>(address)) + v}
                << QStringList{QStringLiteral("battery addr error %1").arg(address)} + clean << version << 0;
        // On a shared bus, another board's reply is not the answer to this board's request.
        for (int address : {0x17, 0x1e})
            QTest::addRow("address 0x%x answers a request to 0x16, then 0x16 does", address)
                << version << QByteArrayList{versionReply(static_cast<uint8_t>(address)), v}
                << QStringList{QStringLiteral("reply from address 0x%1 to a request to 0x16 dropped")
                                   .arg(address, 0, 16)} +
                       clean
                << version << 0;
        // 41 is 0x29. The search resumes at the next start byte, so the good frame glued behind
        // still answers the request.
        QTest::newRow("unknown command") << version << QByteArrayList{reply(0x29, zeros(1)) + v}
                                         << QStringList{"cmd id error 41"} + clean << version << 0;
        // The frame ends in 13 11 instead of 13 10. Refusing it leaves the request open for the
        // good frame in the second chunk.
        QTest::newRow("bad end bytes") << version << QByteArrayList{withByte(v, v.size() - 1, '\x0b'), v}
                                       << QStringList{"d a error 13 11"} + clean << version << 0;
        // The byte at size - 4 is the low half of the checksum. Address, command, length and data
        // add up to 325 = 0x145; putting 0x46 in place of 0x45 makes the frame claim 326.
        QTest::newRow("bad checksum, then a good frame")
            << version << QByteArrayList{withByte(v, v.size() - 4, '\x46') + v}
            << QStringList{"sum error 325 326"} + clean << version << 0;
        // The reply has 23 data bytes where 24 are needed. Of its 31 bytes two go with the error
        // and 29 as stale bytes. Nothing is handed on, yet the request counts as answered, so the
        // version request goes out and alone stays queued.
        QTest::newRow("wrong data length still ends the wait")
            << QByteArray("\x24\x28") << QByteArrayList{reply(CMD_READ_VOL_1_12, zeros(23))}
            << QStringList{processLine(reply(CMD_READ_VOL_1_12, zeros(23))), "CMD_READ_VOL_1_12",
                           "data length error", "stale bytes dropped 29", txLine(request(CMD_READ_VERSION))}
            << QByteArray() << 1;
        // The 24 bytes that suit CMD_READ_VOL_1_12 are wrong for this command. Of the 32 frame
        // bytes, 30 are left to drop as stale, and no tx line follows because the queue is now
        // empty.
        QTest::newRow("vol 25-32 needs 20 bytes")
            << QByteArray("\x26") << QByteArrayList{reply(CMD_READ_VOL_25_32, zeros(24))}
            << QStringList{processLine(reply(CMD_READ_VOL_25_32, zeros(24))), "CMD_READ_VOL_25_32",
                           "data length error", "stale bytes dropped 30"}
            << QByteArray() << 0;
        QTest::newRow("upgrade packet reply of any length")
            << QByteArray("\x78") << QByteArrayList{reply(CMD_ID_WRITE_OTA_DATA, zeros(3))}
            << QStringList{processLine(reply(CMD_ID_WRITE_OTA_DATA, zeros(3)))} << QByteArray("\x78") << 0;
        // A reply is handed on even if nobody asked for it. There is then no request to remove,
        // which the line "empty" records.
        QTest::newRow("reply with nothing queued")
            << QByteArray() << QByteArrayList{v} << clean + QStringList{"empty"} << version << 0;

        // The log takes the percentage from data byte 20 and the second number from the four bytes
        // at 12. 74565 is 0x00012345, whose bytes all differ, so a wrong byte order would show.
        QByteArray current = zeros(24);
        current[20] = 87;
        writeU32(reinterpret_cast<uint8_t*>(current.data()) + 12, 74565);
        QTest::newRow("current reply logs the battery state")
            << QByteArray("\x2a") << QByteArrayList{reply(CMD_READ_CURRENT_BA, current)}
            << QStringList{processLine(reply(CMD_READ_CURRENT_BA, current)), "CMD_READ_CURRENT_BA",
                           "battery: 87 % 74565"}
            << QByteArray("\x2a") << 0;

        // 0x1e + 0xeb + 255 + 255 * 0xff = 65545: the checksum wraps to 9.
        const QByteArray wrapped = reply(CMD_WRITE_EEPROM, QByteArray(255, '\xff'), 0x1e);
        QTest::newRow("checksum wraps")
            << QByteArray() << QByteArrayList{wrapped} << QStringList{processLine(wrapped), "empty"}
            << QByteArray("\xeb") << 0;
        // 4 header bytes and 255 data bytes put the checksum at 259 and 260. Set to ff ff it
        // claims 65535 against the wrapped sum of 9, so the frame is refused and its request stays
        // queued.
        QTest::newRow("checksum that does not wrap")
            << QByteArray("\xeb") << QByteArrayList{withByte(withByte(wrapped, 259, '\xff'), 260, '\xff')}
            << QStringList{"sum error 9 65535"} << QByteArray() << 1;
    }

    void chunkSequences() {
        QFETCH(QByteArray, queued);
        QFETCH(QByteArrayList, chunks);
        QFETCH(QStringList, log);
        QFETCH(QByteArray, handedOn);
        QFETCH(int, left);

        Link link(queued);
        // Created after Link, so that it holds only what receiving logs.
        LogCapture capture;
        for (const QByteArray& chunk : chunks)
            link.manager.ReceiveData(chunk);
        QCOMPARE(capture.lines, log);
        QCOMPARE(link.handedOn.toHex(), handedOn.toHex());
        QCOMPARE(link.manager.queuedRequests(), left);
    }

    // length counts the data bytes of the reply and has to suit the command, since a voltage reply
    // of the wrong length is not handed on. The ota packet takes any length and is tried with
    // none.
    void replyIsHandedOnAsItsCommandSays_data() {
        QTest::addColumn<int>("cmd");
        QTest::addColumn<int>("length");

        QTest::newRow("cell voltages") << int(CMD_READ_VOL_1_12) << 24;
        QTest::newRow("capacity") << int(CMD_READ_CAPACITOR) << 24;
        QTest::newRow("eeprom block") << int(CMD_READ_EEPROM) << 16;
        QTest::newRow("balancing") << int(CMD_BALANCE_SWITCH) << 1;
        QTest::newRow("heating") << int(CMD_HEAT_SWITCH) << 2;
        QTest::newRow("ota announcement") << int(CMD_ID_WRITE_OTA_TOTAL) << 1;
        QTest::newRow("ota packet") << int(CMD_ID_WRITE_OTA_DATA) << 0;
        QTest::newRow("eeprom write") << int(CMD_WRITE_EEPROM) << 1;
    }

    // Nothing is queued here, so the command byte of the reply alone decides how it is treated.
    // frame must come back whole, payload without the 4 bytes before and the 4 bytes after the
    // data.
    void replyIsHandedOnAsItsCommandSays() {
        QFETCH(int, cmd);
        QFETCH(int, length);
        QByteArray data(length, '\xc5');
        SerialPortManager manager;
        QList<Reply> seen;
        connect(&manager, &SerialPortManager::callback, [&](const Reply& reply) { seen.append(reply); });
        const QByteArray frame = reply(static_cast<uint8_t>(cmd), data);
        manager.ReceiveData(frame);
        QCOMPARE(seen.size(), 1);
        QCOMPARE(int(seen.first().command), cmd);
        QCOMPARE(int(seen.first().address), int(ADDR));
        QCOMPARE(seen.first().frame.toHex(), frame.toHex());
        QCOMPARE(seen.first().payload().toHex(), data.toHex());
    }

    // A receiver in another thread or behind a queued connection keeps a reply that no later
    // bytes can change.
    void replyHandedOnIsTheReceiversOwn() {
        Link link(QByteArray("\x28\x24"));
        QList<Reply> kept;
        // The queued connection holds both replies back until QTRY_COMPARE runs the event loop. By
        // then the second chunk has been received, so a Reply that merely pointed into the receive
        // buffer could show the wrong bytes.
        connect(
            &link.manager, &SerialPortManager::callback, &link.manager,
            [&](const Reply& reply) { kept.append(reply); }, Qt::QueuedConnection);
        const QByteArray version = versionReply();
        link.manager.ReceiveData(version);
        link.manager.ReceiveData(volReply());
        QTRY_COMPARE(kept.size(), 2);
        QCOMPARE(kept.first().frame.toHex(), version.toHex());
    }

    // The board's block lands in the image before anyone hears of the reply, and the slot runs
    // while the answered request still heads the queue.
    void eepromBlockIsInPlaceBeforeCallback() {
        SerialPortManager manager;
        // The reply carries just the block. Where it belongs is known only from this request,
        // which must still be at the head when the reply comes.
        manager.ReadEeprom(ADDR, 0x0150);
        manager.ReadVersion(ADDR);
        QByteArray block;
        for (int i = 0; i < EEPROM_BLOCK_SIZE; ++i)
            block.append(static_cast<char>(0xa0 + i));
        QByteArray imageDuringCallback;
        // -1 makes the comparison below fail if the slot never runs.
        int queuedDuringCallback = -1;
        BoardImage image;
        image.follow(manager);
        connect(&manager, &SerialPortManager::callback, [&] {
            imageDuringCallback = imageBytes(image, 0x0150, EEPROM_BLOCK_SIZE);
            queuedDuringCallback = manager.queuedRequests();
        });
        manager.ReceiveData(reply(CMD_READ_EEPROM, block));
        QCOMPARE(imageDuringCallback.toHex(), block.toHex());
        QCOMPARE(queuedDuringCallback, 2);
        QCOMPARE(manager.queuedRequests(), 1);
        // The block covers 0x0150 to 0x015f. Checking the zeros on both sides catches a block that
        // is misplaced or too long.
        QCOMPARE(imageBytes(image, 0, 0x0150), zeros(0x0150));
        QCOMPARE(imageBytes(image, 0x0160, EEPROM_SIZE - 0x0160), zeros(EEPROM_SIZE - 0x0160));
    }

    void eepromReplyLandsOnlyWithinTheImage_data() {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<int>("landsAt");

        QByteArray offset = zeros(2);
        writeU16(reinterpret_cast<uint8_t*>(offset.data()), 0x01f0);
        QTest::newRow("last block") << buildFrame(ADDR, CMD_READ_EEPROM, offset) << QStringList() << 0x01f0;
        // A 16 byte block at 0x01f0 ends at 0x0200 and fits. At 0x01f8, logged as 504, it would
        // end at 0x0208, so none of it is written, not even the part that would fit.
        writeU16(reinterpret_cast<uint8_t*>(offset.data()), 0x01f8);
        QTest::newRow("offset past the image")
            << buildFrame(ADDR, CMD_READ_EEPROM, offset)
            << QStringList{"eeprom reply outside the image, offset 504"} << -1;
        // 40 is 0x28, the version read at the head, and 234 is 0xea, the eeprom reply. The head
        // gives no offset to write to, so the image stays as it was, and a second line reports
        // that the two codes differ.
        QTest::newRow("head is not an eeprom read")
            << request(CMD_READ_VERSION)
            << QStringList{"eeprom reply without eeprom request, head 40", "buf2[2] != cmd 40 234"} << -1;
        QTest::newRow("nothing queued") << QByteArray() << QStringList{"empty"} << -1;
    }

    // The reply is handed on in every row, also when its block lands nowhere. A landsAt of -1
    // means that the image must stay all zero.
    void eepromReplyLandsOnlyWithinTheImage() {
        QFETCH(QByteArray, head);
        QFETCH(QStringList, notes);
        QFETCH(int, landsAt);
        Link link;
        // An empty head stands for no request at all, not for a request without bytes.
        if (!head.isEmpty())
            link.queue(head);
        LogCapture capture;
        link.manager.ReceiveData(reply(CMD_READ_EEPROM, QByteArray(EEPROM_BLOCK_SIZE, '\x77')));
        QCOMPARE(capture.lines.mid(1), notes);
        QCOMPARE(link.handedOn, QByteArray(1, char(CMD_READ_EEPROM)));
        QByteArray expected = zeros(EEPROM_SIZE);
        if (landsAt >= 0)
            expected.replace(landsAt, EEPROM_BLOCK_SIZE, QByteArray(EEPROM_BLOCK_SIZE, '\x77'));
        QCOMPARE(imageBytes(link.image, 0, EEPROM_SIZE), expected);
    }

    // The upgrade queues each next packet from the reply handler; the advance writes it.
    void requestQueuedInCallbackIsSentWithoutStartSend() {
        SerialPortManager manager;
        manager.WriteOtaTotal(ADDR, 64, 0x12, 0x3456);
        const uint8_t packet[] = {1, 2, 3};
        // The slot runs while the announcement still heads the queue, so the packet is queued
        // behind it and goes out once the announcement is removed.
        connect(&manager, &SerialPortManager::callback, [&](const Reply& reply) {
            const uint8_t cmd = reply.command;
            if (cmd == CMD_ID_WRITE_OTA_TOTAL)
                manager.WriteOtaData(ADDR, 0, sizeof packet, packet);
        });
        QSignalSpy sent(&manager, &SerialPortManager::SendDataEvent);
        manager.ReceiveData(reply(CMD_ID_WRITE_OTA_TOTAL, zeros(1)));
        QCOMPARE(sent.count(), 1);
        // The second argument of WriteOtaData, 0, goes in front of the packet as two bytes. The
        // explicit length 5 keeps those leading zeros in the array.
        QCOMPARE(sent.first().first().toByteArray().toHex(),
                 buildFrame(ADDR, CMD_ID_WRITE_OTA_DATA, QByteArray("\x00\x00\x01\x02\x03", 5)).toHex());
        QCOMPARE(manager.queuedRequests(), 1);
    }

    // StopSend empties the queue while the reply is still being handled. Back from callback the
    // manager finds no request to remove, sends nothing and does not emit ReadEepromEvent, which
    // would announce a batch that ran to its end.
    void stopSendInCallbackEndsTheBatchQuietly() {
        Link link(QByteArray("\x28\x24"));
        connect(&link.manager, &SerialPortManager::callback, [&] { link.manager.StopSend(); });
        QSignalSpy sent(&link.manager, &SerialPortManager::SendDataEvent);
        QSignalSpy drained(&link.manager, &SerialPortManager::ReadEepromEvent);
        LogCapture capture;
        link.manager.ReceiveData(versionReply());
        QCOMPARE(capture.lines.last(), QStringLiteral("empty"));
        QCOMPARE(sent.count(), 0);
        QCOMPARE(drained.count(), 0);
    }

    // ReadEepromEvent with a null pointer tells that the last queued request has been answered, so
    // a slot must test the pointer before using it.
    void lastReplyDrainsTheBatch() {
        Link link(QByteArray("\x28"));
        QSignalSpy drained(&link.manager, &SerialPortManager::ReadEepromEvent);
        link.manager.ReceiveData(versionReply());
        QCOMPARE(drained.count(), 1);
        QCOMPARE(drained.first().first().value<RSP_READ_EEPROM_DATA*>(), nullptr);
    }

    // A slot that runs a nested event loop (a message box) may see more bytes arrive; they came
    // before the next request went out, so they are not its answer.
    void bytesArrivingInsideCallbackAreNotTheNextAnswer() {
        Link link(QByteArray("\x28\x24"));
        int depth = 0;
        int deepest = 0;
        connect(&link.manager, &SerialPortManager::callback, [&](const Reply& reply) {
            const uint8_t cmd = reply.command;
            // depth would reach 2 if the inner ReceiveData emitted callback before the outer slot
            // had returned.
            deepest = std::max(deepest, ++depth);
            if (cmd == CMD_READ_VERSION)
                link.manager.ReceiveData(volReply());
            --depth;
        });
        link.manager.ReceiveData(versionReply());
        QCOMPARE(deepest, 1);
        QCOMPARE(link.handedOn, QByteArray("\x28"));
        QCOMPARE(link.manager.queuedRequests(), 1);
        // The same bytes that were dropped above are accepted now, because the voltage request has
        // gone out in the meantime.
        link.manager.ReceiveData(volReply());
        QCOMPARE(link.handedOn, QByteArray("\x28\x24"));
    }

    // The caller's bytes may live in a container that a slot grows while the chunk is processed.
    void chunkOutlivesTheCallersContainer() {
        Link link(QByteArray("\x28\x24"));
        QByteArrayList received{versionReply()};
        connect(&link.manager, &SerialPortManager::callback, [&] {
            for (int i = 0; i < 100; ++i)
                received.append(QByteArray(64, 'x'));
        });
        // The argument refers to an element of the list, and the appends make the list move its
        // elements while ReceiveData is still running. The one request left below shows that the
        // step after callback was carried out too.
        link.manager.ReceiveData(received.first());
        QCOMPARE(link.handedOn, QByteArray("\x28"));
        QCOMPARE(link.manager.queuedRequests(), 1);
    }

    void bufferStaysBounded_data() {
        QTest::addColumn<int>("chunkSize");
        QTest::newRow("small chunks") << 7;
        QTest::newRow("large chunks") << 1000;
        QTest::newRow("one huge chunk") << 300000;
    }

    // A header announcing 255 data bytes, then noise with the odd start byte in it.
    void bufferStaysBounded() {
        QFETCH(int, chunkSize);
        Link link;
        // This header makes the receiver wait for a frame of 263 bytes, 255 of them data. The
        // generator below has a fixed seed, so each run sees the same noise.
        QByteArray stream = QByteArray::fromHex("3b1624ff");
        QRandomGenerator random(7);
        while (stream.size() < 300000)
            stream.append(static_cast<char>(random.bounded(256)));
        int largest = 0;
        {
            LogCapture quiet;
            for (int at = 0; at < stream.size(); at += chunkSize) {
                link.manager.ReceiveData(stream.mid(at, chunkSize));
                largest = std::max(largest, link.manager.pendingBytes());
            }
        }
        QVERIFY2(largest <= SerialPortManager::RX_BUFFER_LIMIT, QByteArray::number(largest));
        // The zeros fill up whatever frame the noise left half announced, so the version reply is
        // read from its own start byte. Only the last code is compared, since noise may happen to
        // form a valid frame.
        link.manager.ReceiveData(QByteArray(MAX_FRAME_SIZE, '\0') + versionReply());
        QCOMPARE(link.handedOn.right(1), QByteArray(1, char(CMD_READ_VERSION)));
    }

    // A board that repeats itself far beyond the buffer: the first reply answers the request in
    // flight, every other byte of the chunk was there before the next request went out.
    void gluedRepliesAnswerOnlyTheRequestInFlight() {
        constexpr int REPLIES = 60;
        Link link;
        QByteArray glued;
        for (int i = 0; i < REPLIES; ++i) {
            link.manager.ReadVersion(ADDR);
            glued += versionReply();
        }
        // 60 replies of 24 bytes make 1440. If the limit were raised above that, this check would
        // fail instead of letting the test pass without overfilling the buffer.
        QVERIFY(glued.size() > SerialPortManager::RX_BUFFER_LIMIT);
        LogCapture capture;
        link.manager.ReceiveData(glued);
        QCOMPARE(link.handedOn, QByteArray(1, char(CMD_READ_VERSION)));
        QCOMPARE(link.manager.queuedRequests(), REPLIES - 1);
        // All but the first reply are stale: 1440 - 24 = 1416 bytes, including those beyond the
        // buffer limit.
        QVERIFY(capture.lines.contains(
            QStringLiteral("stale bytes dropped %1").arg(glued.size() - versionReply().size())));
        QCOMPARE(link.manager.pendingBytes(), 0);
    }
};

// No GUI is needed, but the queued connection above depends on the event loop of the core
// application.
QTEST_GUILESS_MAIN(Receiving)
#include "tst_receive.moc"
