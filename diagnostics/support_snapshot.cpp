/*
 * Turns a support snapshot into indented JSON and reads the board part of such JSON back. Writing
 * goes through small functions that each build one object, array or text, with raw bytes as
 * hexadecimal digits. Reading goes through Reader, which checks the header, the board and the read
 * cycles in that order and stops at the first fault, whose reason lands in the caller's string.
 * Settings, log lines and the named AFE registers are written but not looked at again by the
 * parser.
 */
#include "diagnostics/support_snapshot.h"

#include "params/afe_registers.h"
#include "params/eeprom_map.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cctype>

namespace supportsnapshot {

namespace {

// A value without a case of its own, NoParity among them, is written as "none".
QString parityName(QSerialPort::Parity parity) {
    switch (parity) {
    case QSerialPort::EvenParity:
        return QStringLiteral("even");
    case QSerialPort::OddParity:
        return QStringLiteral("odd");
    case QSerialPort::SpaceParity:
        return QStringLiteral("space");
    case QSerialPort::MarkParity:
        return QStringLiteral("mark");
    default:
        return QStringLiteral("none");
    }
}

QString stopBitsName(QSerialPort::StopBits stopBits) {
    switch (stopBits) {
    case QSerialPort::TwoStop:
        return QStringLiteral("2");
    case QSerialPort::OneAndHalfStop:
        return QStringLiteral("1.5");
    default:
        return QStringLiteral("1");
    }
}

// Local time with its offset from UTC written out, so the time needs no knowledge of the sender.
QDateTime withOffset(const QDateTime& time) {
    // The instant stays the same and only its time specification changes: the ISO text then ends
    // in an offset such as +02:00, which Qt leaves out for a plain local time.
    return time.toOffsetFromUtc(time.offsetFromUtc());
}

// Pads to two digits, so 5 becomes 0x05 and 171 becomes 0xab.
QString hexByte(int value) {
    return QStringLiteral("0x%1").arg(value, 2, 16, QLatin1Char('0'));
}

QString hexText(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex());
}

QJsonObject settingsJson(const SnapshotSettings& settings) {
    return QJsonObject{
        {"port", settings.port},
        {"baudRate", settings.parameters.baudRate},
        {"dataBits", static_cast<int>(settings.parameters.dataBits)},
        {"parity", parityName(settings.parameters.parity)},
        {"stopBits", stopBitsName(settings.parameters.stopBits)},
        {"intervalSeconds", settings.intervalSeconds},
        {"address", hexByte(settings.address)},
    };
}

// The image is indexed by absolute EEPROM offset, so the caller passes the start of the whole
// parameter image, not of the register block. The same bytes are also in "parameters"; this list
// repeats them by name for a person, and the parser takes them from "parameters".
QJsonArray afeRegistersJson(const uint8_t* image) {
    QJsonArray registers;
    for (int i = 0; i < eeprommap::AFE_REGISTER_COUNT; ++i) {
        const int offset = eeprommap::AFE_REGISTERS + i;
        registers.append(QJsonObject{{"name", afe::registerName(i)},
                                     {"offset", QStringLiteral("0x%1").arg(offset, 3, 16, QLatin1Char('0'))},
                                     {"value", hexByte(image[offset])}});
    }
    return registers;
}

QJsonObject boardJson(const SupportSnapshot& snapshot) {
    const BoardRecord& board = snapshot.board;
    const QByteArray parameters(reinterpret_cast<const char*>(board.parameters.data()),
                                static_cast<int>(board.parameters.size()));
    return QJsonObject{
        {"softwareVersion", snapshot.softwareVersion},
        {"serialNumber", snapshot.serialNumber},
        {"versionReply", hexText(board.versionReply)},
        {"parameters", hexText(parameters)},
        {"afeRegisters", afeRegistersJson(board.parameters.data())},
    };
}

// Reader::cycle is the counterpart of this function: it needs "frame", takes "ms" and "offset" if
// they are there, and ignores "command", which it finds in the frame itself.
QJsonObject replyJson(const RecordedReply& reply) {
    QJsonObject object{{"ms", reply.ms}};
    // The command is byte 2 of the frame, so it is looked up only when the frame reaches beyond
    // its header. A shorter frame is still written, without a command name.
    if (reply.frame.size() > protocol::HEADER_SIZE)
        object.insert("command", QLatin1String(protocol::commandName(static_cast<uint8_t>(reply.frame[2]))));
    // The key is left out for a reply without an offset; on reading, the missing key turns back
    // into NO_OFFSET.
    if (reply.eepromOffset != RecordedReply::NO_OFFSET)
        object.insert("offset", reply.eepromOffset);
    object.insert("frame", hexText(reply.frame));
    return object;
}

QJsonArray cyclesJson(const QVector<RecordedCycle>& cycles) {
    QJsonArray array;
    for (const RecordedCycle& cycle : cycles) {
        QJsonArray replies;
        for (const RecordedReply& reply : cycle)
            replies.append(replyJson(reply));
        array.append(QJsonObject{{"replies", replies}});
    }
    return array;
}

// Reading: each step leaves a reason in `problem` and returns false on what it cannot take.
class Reader {
public:
    explicit Reader(QString* problem) : problem(problem) {}

    // Has to pass before the other steps run, so that a foreign file or one of another version is
    // reported as such and not as a damaged board.
    bool header(const QJsonDocument& document) {
        const QJsonObject root = document.object();
        if (!document.isObject() || root.value("format").toString() != QLatin1String(FORMAT))
            return fail(QStringLiteral("not a Kelvane support snapshot"));
        const QJsonValue version = root.value("version");
        if (!version.isDouble())
            return fail(QStringLiteral("damaged: no version number"));
        // Compared as the double that JSON holds, so 1.5 does not pass as 1, and the message shows
        // the number as it was found.
        if (version.toDouble() != VERSION)
            return fail(QStringLiteral("a support snapshot of version %1; this Kelvane reads version %2")
                            .arg(version.toDouble())
                            .arg(VERSION));
        return true;
    }

    bool board(const QJsonObject& board, BoardRecord* record) {
        if (!frame(board.value("versionReply"), &record->versionReply, QStringLiteral("the version reply")))
            return false;
        // frame() has already proved the reply whole, so byte 2 exists. A whole reply of some
        // other command would pass that test, hence this one.
        if (static_cast<uint8_t>(record->versionReply[2]) != CMD_READ_VERSION)
            return fail(QStringLiteral("damaged: the version reply is a reply of another command"));
        QByteArray parameters;
        // The size has to be right before the copy below: the record's array holds exactly
        // EEPROM_SIZE bytes and std::copy checks no bounds. Two digits stand for one byte, which
        // is why the message doubles the size.
        if (!hex(board.value("parameters"), &parameters) || parameters.size() != protocol::EEPROM_SIZE)
            return fail(QStringLiteral("damaged: the parameters are not %1 hexadecimal digits")
                            .arg(2 * protocol::EEPROM_SIZE));
        std::copy(parameters.cbegin(), parameters.cend(), record->parameters.begin());
        return true;
    }

    bool cycles(const QJsonValue& value, QVector<RecordedCycle>* cycles) {
        // A missing key or a value of another type gives an empty array here, so both are refused
        // just like an empty list.
        const QJsonArray array = value.toArray();
        if (array.isEmpty())
            return fail(QStringLiteral("damaged: no read cycles"));
        for (int index = 0; index < array.size(); ++index) {
            RecordedCycle cycle;
            // The local variable hides the method of the same name, hence this->. Cycles are
            // numbered from 1 in the messages.
            if (!this->cycle(array.at(index), index + 1, &cycle))
                return false;
            cycles->append(cycle);
        }
        return true;
    }

private:
    // Returns false so that a check can report its reason and leave in one statement.
    bool fail(const QString& reason) {
        *problem = reason;
        return false;
    }

    // A count for the reader (a time, an offset): the fallback unless it is one.
    static qint64 count(const QJsonValue& value, qint64 fallback) {
        // Below 2^53 (about 9.007e15) a double holds every whole number exactly, and the cast to
        // qint64 cannot overflow. A missing or non-numeric value reads as -1 and so gets the
        // fallback; 12.9 is cut to 12.
        constexpr double LARGEST = 1e15;
        const double number = value.toDouble(-1);
        return number >= 0 && number <= LARGEST ? static_cast<qint64>(number) : fallback;
    }

    // The digits are checked here because QByteArray::fromHex skips characters it does not know,
    // which would let damaged text through as shorter data. An empty string passes and gives no
    // bytes, so callers check the length they need.
    static bool hex(const QJsonValue& value, QByteArray* bytes) {
        const QByteArray digits = value.toString().toLatin1();
        const bool allHex = std::all_of(digits.cbegin(), digits.cend(),
                                        [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); });
        if (!value.isString() || digits.size() % 2 != 0 || !allHex)
            return false;
        *bytes = QByteArray::fromHex(digits);
        return true;
    }

    // A reply frame as the link accepts it: start byte, a known command with the length of its
    // reply, checksum and end bytes.
    static bool isReplyFrame(const QByteArray& frame) {
        // Everything below indexes the first bytes of the frame, so this length test has to come
        // first.
        if (frame.size() < protocol::FRAME_OVERHEAD)
            return false;
        const auto command = static_cast<uint8_t>(frame[2]);
        const int length = static_cast<uint8_t>(frame[3]);
        const int required = protocol::requiredReplyLength(command);
        // The length byte counts the payload alone: if it says 4, the frame must have 4 +
        // FRAME_OVERHEAD bytes. Building the frame anew from its own address, command and payload
        // and comparing the two covers start byte, checksum and end bytes at once. Any address
        // passes, since it is taken from the frame under test.
        return protocol::isKnownCommand(command) && frame.size() == length + protocol::FRAME_OVERHEAD &&
               (required == protocol::ANY_LENGTH || required == length) &&
               frame == protocol::buildFrame(static_cast<uint8_t>(frame[1]), command,
                                             frame.mid(protocol::HEADER_SIZE, length));
    }

    bool frame(const QJsonValue& value, QByteArray* frame, const QString& what) {
        if (!hex(value, frame) || !isReplyFrame(*frame))
            return fail(QStringLiteral("damaged: %1 is not a whole reply frame").arg(what));
        return true;
    }

    // Takes the replies in file order and then checks that the set is complete. One bad frame
    // refuses the cycle, and with it the whole snapshot.
    bool cycle(const QJsonValue& value, int number, RecordedCycle* cycle) {
        const QJsonArray replies = value.toObject().value("replies").toArray();
        for (int index = 0; index < replies.size(); ++index) {
            const QJsonObject object = replies.at(index).toObject();
            RecordedReply reply;
            // A time that is missing or unusable becomes 0 and is no reason to refuse the reply.
            reply.ms = count(object.value("ms"), 0);
            reply.eepromOffset = static_cast<int>(count(object.value("offset"), RecordedReply::NO_OFFSET));
            if (!frame(object.value("frame"), &reply.frame,
                       QStringLiteral("reply %1 of read cycle %2").arg(index + 1).arg(number)))
                return false;
            cycle->append(reply);
        }
        // An empty or missing list of replies fails here, at the first command. Repeated replies
        // and those of other commands are kept. Byte 2 can be read without a length test because
        // frame() has accepted each reply.
        for (uint8_t command : RECORDED_LIVE_COMMANDS) {
            const bool present =
                std::any_of(cycle->cbegin(), cycle->cend(), [command](const RecordedReply& r) {
                    return static_cast<uint8_t>(r.frame[2]) == command;
                });
            if (!present)
                return fail(QStringLiteral("damaged: read cycle %1 has no %2 reply")
                                .arg(number)
                                .arg(QLatin1String(protocol::commandName(command))));
        }
        return true;
    }

    // The caller's string, not owned, so it must outlive the reader; only fail() writes to it.
    QString* problem;
};

} // namespace

QByteArray toJson(const SupportSnapshot& snapshot) {
    // QJsonObject keeps its keys sorted, so the file shows them in alphabetical order, whatever
    // the order here. The format and version entries are the ones Reader::header compares, and it
    // takes only an equal version.
    const QJsonObject root{
        {"format", QLatin1String(FORMAT)},
        {"version", VERSION},
        {"taken", withOffset(snapshot.taken).toString(Qt::ISODateWithMs)},
        {"kelvaneVersion", QStringLiteral(KELVANE_VERSION)},
        {"settings", settingsJson(snapshot.settings)},
        {"board", boardJson(snapshot)},
        {"readCycles", cyclesJson(snapshot.board.cycles)},
        {"log", QJsonObject{{"source", snapshot.logSource},
                            {"lines", QJsonArray::fromStringList(snapshot.logLines)}}},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool parseBoard(const QByteArray& json, BoardRecord* board, QString* error) {
    QJsonParseError parsing;
    const QJsonDocument document = QJsonDocument::fromJson(json, &parsing);
    // Text that is not JSON, an empty file included, ends here with the parser's own message and
    // the byte where it stopped.
    if (parsing.error != QJsonParseError::NoError) {
        *error = QStringLiteral("damaged or not a support snapshot: not JSON (%1 at byte %2)")
                     .arg(parsing.errorString())
                     .arg(parsing.offset);
        return false;
    }
    Reader reader(error);
    // Filled step by step and copied to the caller's board only after the last check, so a failed
    // parse leaves that board as it was.
    BoardRecord record;
    // This is an empty object if the document holds something else, such as an array; header()
    // refuses that case before the object is used.
    const QJsonObject root = document.object();
    if (!reader.header(document) || !reader.board(root.value("board").toObject(), &record) ||
        !reader.cycles(root.value("readCycles"), &record.cycles))
        return false;
    *board = record;
    return true;
}

} // namespace supportsnapshot
