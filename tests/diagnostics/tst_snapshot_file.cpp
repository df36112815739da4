/*
 * Saves recorded support snapshots to temporary folders, loads them again and compares the board
 * record that comes back with the one that went in. The JSON itself is checked field by field,
 * since people read it too. For the refusals, a good snapshot is turned to JSON, changed in one
 * place by the helpers, written to a file and loaded, and the error must name the damage. The last
 * test covers the reading of the final lines of a log, which a snapshot carries as well. Every
 * test works in a temporary folder of its own, so none depends on the files of another.
 */
#include "diagnostics/log_tail.h"
#include "diagnostics/snapshot_file.h"
#include "params/afe_registers.h"
#include "params/eeprom_file.h"
#include "params/eeprom_map.h"
#include "support/snapshot_fixture.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>
#include <functional>

namespace {

using Edit = std::function<void(QJsonObject&)>;

// Three read cycles, so that the rows below can damage cycles 0, 1 and 2.
QByteArray snapshotJson() {
    return supportsnapshot::toJson(snapshotfixture::recordedSnapshot(3));
}

// The fixture's snapshot file with one change made to its JSON.
QByteArray edited(const Edit& edit) {
    // The JSON is parsed anew on each call, so a change made for one row cannot reach another.
    QJsonObject root = QJsonDocument::fromJson(snapshotJson()).object();
    edit(root);
    return QJsonDocument(root).toJson();
}

// Changes the object at key of object, as JSON objects are values.
void inObject(QJsonObject& object, const QString& key, const std::function<void(QJsonObject&)>& edit) {
    // A missing key gives an empty object here, and the insert below would then add the key
    // instead of changing it.
    QJsonObject inner = object.value(key).toObject();
    edit(inner);
    object.insert(key, inner);
}

// Hands the replies of one cycle, counted from 0, to the edit. Arrays and objects are copies at
// every level, so the changed replies go back into the cycle, the cycle into the array and the
// array into the root; with any of these steps left out the edit would be lost and the file would
// still be whole.
void inCycle(QJsonObject& root, int index, const std::function<void(QJsonArray&)>& edit) {
    QJsonArray cycles = root.value("readCycles").toArray();
    QJsonObject cycle = cycles.at(index).toObject();
    QJsonArray replies = cycle.value("replies").toArray();
    edit(replies);
    cycle.insert("replies", replies);
    cycles.replace(index, cycle);
    root.insert("readCycles", cycles);
}

// Only the frame text is exchanged; the time, command and offset of the reply stay as recorded.
void setFrame(QJsonArray& replies, int index, const QString& frame) {
    QJsonObject reply = replies.at(index).toObject();
    reply.insert("frame", frame);
    replies.replace(index, reply);
}

// Two hexadecimal digits stand for one byte of the frame, which matters where rows cut or change
// the text by position.
QString frameHex(QJsonArray& replies, int index) {
    return replies.at(index).toObject().value("frame").toString();
}

// True only if the file opens and takes all bytes. The file closes on return, so what is read
// afterwards is complete.
bool writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}

} // namespace

// QtTest runs the private slots in turn. A slot whose name ends in _data is no test of its own: it
// fills the table from which the slot of the same name is run once per row, with QFETCH taking the
// columns by name.
class SnapshotFileTest : public QObject {
    Q_OBJECT
private slots:
    void savedSnapshotReadsBackAsTheBoard();
    void fileSaysWhenAndOverWhatForTheReader();
    void saveIntoAMissingFolderFails();
    void refusesWhatIsNoWholeSnapshot_data();
    void refusesWhatIsNoWholeSnapshot();
    void refusesWhatIsNoFile();
    void logTailIsTheLastLines_data();
    void logTailIsTheLastLines();
};

void SnapshotFileTest::savedSnapshotReadsBackAsTheBoard() {
    const SupportSnapshot snapshot = snapshotfixture::recordedSnapshot(4);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.json");
    // A file is already in place, so the save has to replace it and not merely create one.
    QVERIFY(writeFile(path, "an earlier file"));
    QString error;
    QVERIFY2(snapshotfile::save(path, snapshot, &error), qPrintable(error));
    // Hidden files are listed too, so a temporary file left beside the target would fail here.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"board.json"});

    BoardRecord board;
    QVERIFY2(snapshotfile::load(path, &board, &error), qPrintable(error));
    QCOMPARE(board.versionReply, snapshot.board.versionReply);
    QVERIFY(board.parameters == snapshot.board.parameters);
    QCOMPARE(board.cycles.size(), 4);
    for (int c = 0; c < 4; ++c) {
        // The sizes are compared first because a failed QCOMPARE leaves the function, so the loop
        // below never indexes past the recorded replies.
        QCOMPARE(board.cycles[c].size(), snapshot.board.cycles[c].size());
        for (int r = 0; r < board.cycles[c].size(); ++r) {
            QCOMPARE(board.cycles[c][r].frame, snapshot.board.cycles[c][r].frame);
            QCOMPARE(board.cycles[c][r].ms, snapshot.board.cycles[c][r].ms);
            QCOMPARE(board.cycles[c][r].eepromOffset, snapshot.board.cycles[c][r].eepromOffset);
        }
    }
}

// What the engineer at the desk reads in the file besides what is served.
void SnapshotFileTest::fileSaysWhenAndOverWhatForTheReader() {
    const SupportSnapshot snapshot = snapshotfixture::recordedSnapshot(2);
    const QJsonObject root = QJsonDocument::fromJson(supportsnapshot::toJson(snapshot)).object();
    QCOMPARE(root.value("format").toString(), QString("kelvane-support-snapshot"));
    QCOMPARE(root.value("version").toInt(), 1);
    QVERIFY(QRegularExpression("^\\d+(\\.\\d+)+$").match(root.value("kelvaneVersion").toString()).hasMatch());
    const QString taken = root.value("taken").toString();
    // The offset from UTC depends on the zone of the machine, so any offset or Z is accepted, but
    // one of them has to be there.
    QVERIFY2(QRegularExpression("^2026-03-01T10:15:30\\.125([+-]\\d\\d:\\d\\d|Z)$").match(taken).hasMatch(),
             qPrintable(taken));
    // QDateTime compares instants, so this holds in whatever zone the text was written.
    QCOMPARE(QDateTime::fromString(taken, Qt::ISODateWithMs), snapshot.taken);
    // Comparing the whole object also catches a key that is missing or was added.
    QCOMPARE(root.value("settings").toObject(), (QJsonObject{{"port", "/dev/ttyUSB3"},
                                                             {"baudRate", 57600},
                                                             {"dataBits", 8},
                                                             {"parity", "even"},
                                                             {"stopBits", "1"},
                                                             {"intervalSeconds", 7},
                                                             {"address", "0x17"}}));
    const QJsonObject board = root.value("board").toObject();
    QCOMPARE(board.value("softwareVersion").toString(), QString("KLV-TEST-9.9"));
    QCOMPARE(board.value("serialNumber").toString(), QString("KV0017"));
    const QJsonArray registers = board.value("afeRegisters").toArray();
    QCOMPARE(registers.size(), eeprommap::AFE_REGISTER_COUNT);
    for (int i = 0; i < registers.size(); ++i) {
        // Register i lies i bytes after the start of the register block, and its value is expected
        // to be the parameter byte at that offset.
        const int offset = eeprommap::AFE_REGISTERS + i;
        // The offset is written without padding, the value with at least two digits: a value of 5
        // reads "0x05".
        QCOMPARE(registers[i].toObject(),
                 (QJsonObject{
                     {"name", afe::registerName(i)},
                     {"offset", QString("0x%1").arg(offset, 0, 16)},
                     {"value", QString("0x%1").arg(snapshot.board.parameters[offset], 2, 16, QChar('0'))}}));
    }
    // The first reply of the second cycle, so a file that repeats or mixes up cycles does not pass
    // unnoticed.
    const QJsonObject first =
        root.value("readCycles").toArray().at(1).toObject().value("replies").toArray().at(0).toObject();
    // The offset of a reply is a JSON number, 16 here, while the registers above give theirs as
    // text.
    QCOMPARE(first, (QJsonObject{{"ms", 100},
                                 {"command", "CMD_READ_EEPROM"},
                                 {"offset", 0x10},
                                 {"frame", QString(snapshot.board.cycles[1][0].frame.toHex())}}));
    QCOMPARE(root.value("log").toObject(),
             (QJsonObject{{"source", "log.txt"}, {"lines", QJsonArray::fromStringList(snapshot.logLines)}}));
}

// Saving must not create the folder: a mistyped path is to be reported, with the path in the
// message, and leave nothing behind.
void SnapshotFileTest::saveIntoAMissingFolderFails() {
    QTemporaryDir dir;
    const QString path = dir.filePath("missing/board.json");
    QString error;
    QVERIFY(!snapshotfile::save(path, snapshotfixture::recordedSnapshot(1), &error));
    QVERIFY2(error.startsWith(QString("cannot write %1: ").arg(path)), qPrintable(error));
    QVERIFY(!QFileInfo::exists(dir.filePath("missing")));
}

// Each row gives the bytes of a file and the start of the reason expected after the path. Rows
// made with edited() differ from a good snapshot in one respect, so a refusal can only come from
// that change.
void SnapshotFileTest::refusesWhatIsNoWholeSnapshot_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("reason");

    const QByteArray whole = snapshotJson();
    // The bracket stays open because only the start of the message is compared; the rest of the
    // parser's words is left free.
    QTest::newRow("cut short") << whole.left(whole.size() / 2)
                               << "damaged or not a support snapshot: not JSON (unterminated";
    QTest::newRow("empty") << QByteArray() << "damaged or not a support snapshot: not JSON";
    QTest::newRow("a parameter file")
        << EepromFile::format(snapshotfixture::recordedSnapshot(1).board.parameters.data())
        << "damaged or not a support snapshot: not JSON";
    // Valid JSON and an object, but without the format key, so it is refused for its kind and not
    // for its syntax.
    QTest::newRow("the JSON of a read cycle")
        << QByteArray(R"({"cells":[{"cell":1,"mV":3300}],"soc":65,"version":"KLV-BMS-2.3.1"})")
        << "not a Kelvane support snapshot";
    QTest::newRow("a JSON array") << QByteArray("[1, 2]") << "not a Kelvane support snapshot";
    QTest::newRow("another format") << edited([](QJsonObject& root) {
        root.insert("format", "kelvane-history");
    }) << "not a Kelvane support snapshot";
    QTest::newRow("a later version") << edited([](QJsonObject& root) { root.insert("version", 2); })
                                     << "a support snapshot of version 2; this Kelvane reads version 1";
    QTest::newRow("no version") << edited([](QJsonObject& root) { root.remove("version"); })
                                << "damaged: no version number";
    // Without the board the parameters are gone too; the reason expected is the one about the
    // version reply.
    QTest::newRow("no board") << edited([](QJsonObject& root) { root.remove("board"); })
                              << "damaged: the version reply is not a whole reply frame";
    // The frame is built as a reply to another command, so the expected reason is the command and
    // not a broken frame.
    QTest::newRow("version reply of another command") << edited([](QJsonObject& root) {
        inObject(root, "board", [](QJsonObject& board) {
            board.insert("versionReply", QString(snapshotfixture::replyFrame(CMD_READ_ZH_IC, 1).toHex()));
        });
    }) << "damaged: the version reply is a reply of another command";
    QTest::newRow("parameters one byte short") << edited([](QJsonObject& root) {
        inObject(root, "board", [](QJsonObject& board) {
            // 1024 digits are 512 bytes; 1022 digits leave 511.
            board.insert("parameters", board.value("parameters").toString().left(1022));
        });
    }) << "damaged: the parameters are not 1024 hexadecimal digits";
    QTest::newRow("parameters with a letter that is no digit") << edited([](QJsonObject& root) {
        inObject(root, "board", [](QJsonObject& board) {
            // The letter takes the place of the first digit, so the length is still 1024 and only
            // the check of the digits can refuse it.
            board.insert("parameters", "g" + board.value("parameters").toString().mid(1));
        });
    }) << "damaged: the parameters are not 1024 hexadecimal digits";
    QTest::newRow("no read cycles") << edited([](QJsonObject& root) {
        root.insert("readCycles", QJsonArray());
    }) << "damaged: no read cycles";
    QTest::newRow("a reply with a wrong checksum") << edited([](QJsonObject& root) {
        inCycle(root, 1, [](QJsonArray& replies) {
            QString frame = frameHex(replies, 2);
            // Changes the first digit of the third byte from the end. Choosing '1' where a '0'
            // stands already makes sure that the frame really differs.
            frame[frame.size() - 6] = frame[frame.size() - 6] == '0' ? '1' : '0';
            // Index 2 of cycle 1 is reply 3 of read cycle 2 in the message, which counts both from
            // 1.
            setFrame(replies, 2, frame);
        });
    }) << "damaged: reply 3 of read cycle 2 is not a whole reply frame";
    QTest::newRow("a reply cut short") << edited([](QJsonObject& root) {
        // Twenty digits keep the first ten bytes of the frame.
        inCycle(root, 2, [](QJsonArray& replies) { setFrame(replies, 4, frameHex(replies, 4).left(20)); });
    }) << "damaged: reply 5 of read cycle 3 is not a whole reply frame";
    QTest::newRow("a cycle without its current reply") << edited([](QJsonObject& root) {
        inCycle(root, 0, [](QJsonArray& replies) {
            for (int i = 0; i < replies.size(); ++i) {
                // Removing a reply moves the next one to its index, so i steps back to keep that
                // one from being skipped.
                if (replies.at(i).toObject().value("command").toString() == "CMD_READ_CURRENT_BA")
                    replies.removeAt(i--);
            }
        });
    }) << "damaged: read cycle 1 has no CMD_READ_CURRENT_BA reply";
}

// A refused file must leave the caller's record as it was, and the message must fit on one line.
void SnapshotFileTest::refusesWhatIsNoWholeSnapshot() {
    QFETCH(QByteArray, content);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    const QString path = dir.filePath("board.json");
    QVERIFY(writeFile(path, content));
    BoardRecord board;
    // A marker to recognise afterwards: a load that filled the record before finding the damage
    // would overwrite it.
    board.versionReply = "untouched";
    QString error;
    QVERIFY(!snapshotfile::load(path, &board, &error));
    QVERIFY2(error.startsWith(path + ": " + reason), qPrintable(error));
    QVERIFY(!error.contains('\n'));
    QCOMPARE(board.versionReply, QByteArray("untouched"));
}

// Here the whole message is compared, as a missing file and a folder each have a fixed reason.
void SnapshotFileTest::refusesWhatIsNoFile() {
    QTemporaryDir dir;
    BoardRecord board;
    QString error;
    QVERIFY(!snapshotfile::load(dir.filePath("none.json"), &board, &error));
    QCOMPARE(error, dir.filePath("none.json") + ": no such file");
    QVERIFY(!snapshotfile::load(dir.path(), &board, &error));
    QCOMPARE(error, dir.path() + ": is a directory");
}

// firstKept is the number, counted from 1, of the first line expected in the tail, or 0 if there
// is none. With 500 lines kept, 1200 lines give 1200 - 500 + 1 = 701.
void SnapshotFileTest::logTailIsTheLastLines_data() {
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<bool>("endsWithBreak");
    QTest::addColumn<int>("firstKept");

    QTest::newRow("no lines") << 0 << 10 << true << 0;
    QTest::newRow("fewer lines than kept") << 3 << 10 << true << 1;
    QTest::newRow("exactly as many") << 500 << 10 << true << 1;
    QTest::newRow("more lines") << 1200 << 10 << true << 701;
    // A last line that is not ended by a break counts as a line like the others, so the same 500
    // are expected.
    QTest::newRow("the last line without a break") << 1200 << 10 << false << 701;
    // 180 kB: the tail is read in several pieces from the end.
    QTest::newRow("long lines") << 600 << 300 << true << 101;
}

void SnapshotFileTest::logTailIsTheLastLines() {
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    QFETCH(bool, endsWithBreak);
    QFETCH(int, firstKept);
    QTemporaryDir dir;
    const QString path = dir.filePath("log.txt");
    QStringList written;
    // Every line starts with its number, so a shifted tail shows at once. The ℃ takes three bytes
    // in UTF-8, so a line of 10 characters is 12 bytes long and counting bytes as characters would
    // go wrong.
    for (int number = 1; number <= lines; ++number)
        written << QString("%1 ℃ ").arg(number).leftJustified(lineLength, 'x');
    // join puts breaks only between lines, so the last one is added separately. With no lines none
    // is added, as a lone break would make one empty line out of an empty file.
    QByteArray text = written.join('\n').toUtf8();
    if (endsWithBreak && lines > 0)
        text += '\n';
    QVERIFY(writeFile(path, text));

    const QStringList tail = logtail::lastLines(path, supportsnapshot::LOG_LINES);
    QCOMPARE(tail, written.mid(firstKept > 0 ? firstKept - 1 : 0));
    // A log that does not exist gives an empty list, the same as an empty log.
    QCOMPARE(logtail::lastLines(dir.filePath("none.txt"), supportsnapshot::LOG_LINES), QStringList());
}

// The test class is declared in a .cpp file, so the moc output has to be included below for its
// slots to be found.
QTEST_GUILESS_MAIN(SnapshotFileTest)
#include "tst_snapshot_file.moc"
