#include "link/serial_port_manager.h"

#include "link/serial_transport.h"

#include <QDebug>
#include <algorithm>
#include <limits>
#include <utility>

using namespace protocol;

namespace {

// A damaged frame or a reply of the wrong length is given up two bytes at a time, so that a
// start byte inside it can still begin the next frame.
constexpr int RESYNC_STEP = 2;
constexpr int UNKNOWN_COMMAND_STEP = 3;

bool isLiveRead(uint8_t cmd) {
    switch (cmd) {
    case CMD_READ_VOL_1_12:
    case CMD_READ_VOL_13_24:
    case CMD_READ_VOL_25_32:
    case CMD_READ_ZH_IC:
    case CMD_READ_VERSION:
    case CMD_READ_CURRENT_BA:
    case CMD_READ_CAPACITOR:
        return true;
    default:
        return false;
    }
}

void logBatteryState(const uint8_t* data) {
    constexpr int SOC_BYTE = 20;
    constexpr int REMAINING_CAPACITY_BYTE = 12;
    qDebug() << "battery:" << data[SOC_BYTE] << "%" << readU32(data + REMAINING_CAPACITY_BYTE);
}

// Every frame carries at least one data byte; a switch command's first says on, off or query.
bool changesTheBoard(uint8_t cmd, uint8_t firstDataByte) {
    switch (cmd) {
    case CMD_WRITE_EEPROM:
    case CMD_ID_WRITE_OTA_TOTAL:
    case CMD_ID_WRITE_OTA_DATA:
        return true;
    case CMD_BALANCE_SWITCH:
    case CMD_HEAT_SWITCH:
        return firstDataByte != SWITCH_QUERY;
    default:
        return false;
    }
}

QByteArray singleByte(uint8_t value) {
    return QByteArray(1, static_cast<char>(value));
}

// Reads that change nothing on the board and whose replies are short, in order of preference.
constexpr uint8_t BARRIER_CODES[] = {CMD_READ_VERSION,    CMD_READ_CAPACITOR, CMD_READ_ZH_IC,
                                     CMD_READ_CURRENT_BA, CMD_READ_VOL_1_12,  CMD_READ_VOL_13_24,
                                     CMD_READ_VOL_25_32};

} // namespace

SerialPortManager::SerialPortManager() : SerialPortManager(std::make_unique<SerialTransport>()) {}

SerialPortManager::SerialPortManager(std::unique_ptr<Transport> transport) : line(std::move(transport)) {
    // Receivers behind queued connections and signal spies take replies by their type's name.
    qRegisterMetaType<Reply>();
    replyTimer.setSingleShot(true);
    replyTimer.setTimerType(Qt::PreciseTimer);
    replyTimer.setInterval(REPLY_TIMEOUT_MS);
    connect(&replyTimer, &QTimer::timeout, this, &SerialPortManager::OnReplyTimeout);
    connect(line.get(), &Transport::lost, this, &SerialPortManager::onLineLost);
}

void SerialPortManager::OpenCom() {
    const ConnectionSettings settings = ConnectionSettings::load();
    openPort(settings.portName, SerialParameters::fromSettings(settings));
}

bool SerialPortManager::openPort(const QString& name, const SerialParameters& parameters) {
    portParameters = parameters;
    const bool opened = line->open(name, parameters);
    qDebug() << "open com handler" << name;
    lineInDoubt = true;
    return opened;
}

bool SerialPortManager::reopenQuietly() {
    lineInDoubt = true;
    return line->open(line->name(), portParameters);
}

void SerialPortManager::CloseCom() {
    line->close();
}

bool SerialPortManager::IsOpen() const {
    return line->isOpen();
}

void SerialPortManager::queueFrame(uint8_t address, uint8_t command, const QByteArray& data) {
    const QByteArray frame = buildFrame(address, command, data);
    AddBufToQueue(bytesOf(frame), frame.size());
}

void SerialPortManager::ReadVol1_12(uint8_t address) {
    queueFrame(address, CMD_READ_VOL_1_12, singleByte(0));
}

void SerialPortManager::ReadVol13_24(uint8_t address) {
    queueFrame(address, CMD_READ_VOL_13_24, singleByte(0));
}

void SerialPortManager::ReadVol25_32(uint8_t address) {
    queueFrame(address, CMD_READ_VOL_25_32, singleByte(0));
}

void SerialPortManager::ReadZhIc(uint8_t address) {
    queueFrame(address, CMD_READ_ZH_IC, singleByte(0));
}

void SerialPortManager::ReadVersion(uint8_t address) {
    queueFrame(address, CMD_READ_VERSION, singleByte(0));
}

void SerialPortManager::ReadCurrentBa(uint8_t address) {
    queueFrame(address, CMD_READ_CURRENT_BA, singleByte(0));
}

void SerialPortManager::ReadCapacitor(uint8_t address) {
    queueFrame(address, CMD_READ_CAPACITOR, singleByte(0));
}

void SerialPortManager::SetBalance(uint8_t address, uint8_t switchByte) {
    queueFrame(address, CMD_BALANCE_SWITCH, singleByte(switchByte));
}

void SerialPortManager::SetHeat(uint8_t address, uint8_t switchByte) {
    queueFrame(address, CMD_HEAT_SWITCH, singleByte(switchByte));
}

void SerialPortManager::ReadEeprom(uint8_t address, uint16_t offset) {
    if (offset + EEPROM_BLOCK_SIZE > EEPROM_SIZE) {
        qDebug() << "SerialPortManager::ReadEeprom offset out of range" << offset;
        return;
    }
    QByteArray data(2, '\0');
    writeU16(reinterpret_cast<uint8_t*>(data.data()), offset);
    queueFrame(address, CMD_READ_EEPROM, data);
}

void SerialPortManager::WriteEeprom(uint8_t address, uint16_t offset, uint8_t count, const uint8_t* bytes) {
    constexpr int HEAD = 3;
    if (offset + count > EEPROM_SIZE || count + HEAD > MAX_DATA_LENGTH) {
        qDebug() << "SerialPortManager::WriteEeprom out of range" << offset << count;
        return;
    }
    QByteArray data(HEAD, '\0');
    data[0] = static_cast<char>(WRITE_GUARD);
    writeU16(reinterpret_cast<uint8_t*>(data.data()) + 1, offset);
    data.append(reinterpret_cast<const char*>(bytes), count);
    queueFrame(address, CMD_WRITE_EEPROM, data);
}

void SerialPortManager::WriteOtaTotal(uint8_t address, uint32_t imageSize, uint8_t crc, uint16_t sum) {
    QByteArray data(10, '\0');
    auto* d = reinterpret_cast<uint8_t*>(data.data());
    writeU32(d, imageSize);
    d[4] = crc;
    writeU16(d + 5, sum);
    queueFrame(address, CMD_ID_WRITE_OTA_TOTAL, data);
}

void SerialPortManager::WriteOtaData(uint8_t address, uint16_t packetNumber, uint8_t count,
                                     const uint8_t* bytes) {
    constexpr int HEAD = 2;
    if (count + HEAD > MAX_DATA_LENGTH) {
        qDebug() << "SerialPortManager::WriteOtaData packet too long" << count;
        return;
    }
    QByteArray data(HEAD, '\0');
    writeU16(reinterpret_cast<uint8_t*>(data.data()), packetNumber);
    data.append(reinterpret_cast<const char*>(bytes), count);
    queueFrame(address, CMD_ID_WRITE_OTA_DATA, data);
}

void SerialPortManager::AddBufToQueue(const uint8_t* bytes, int count) {
    if (count < FRAME_OVERHEAD) {
        qDebug() << "SerialPortManager::AddBufToQueue frame too short" << count;
        return;
    }
    if (!writesAllowed && changesTheBoard(bytes[2], bytes[HEADER_SIZE])) {
        qDebug() << "read-only: request not sent" << commandName(bytes[2]);
        return;
    }
    queue.append(QByteArray(reinterpret_cast<const char*>(bytes), count));
    qDebug() << "SerialPortManager::AddBufToQueue" << queue.size() << bytes[2];
}

void SerialPortManager::StartSend() {
    if (!line->isOpen()) {
        qDebug() << "com fail";
        queue.clear();
    }
    timeoutCount = 0;
    barrierTimeoutCount = 0;
    heardDamagedAnswer = false;
    abandonExchange();
    SendNext();
}

void SerialPortManager::SendNext() {
    dropStaleInput();
    if (queue.isEmpty()) {
        barrier.clear();
        emit ReadEepromEvent(nullptr);
        return;
    }
    if (lineInDoubt && barrier.isEmpty()) {
        barrier = barrierBefore(queue.first());
        droppedWhileSyncing.clear();
    }
    const QByteArray frame = barrier.isEmpty() ? queue.first() : barrier;
    ++headWritings;
    codeOnLine = bytesOf(frame)[2];
    line->write(frame);
    emit SendDataEvent(frame);
    replyTimer.start();
    qDebug() << "tx:" << frame.toHex();
}

// Whatever was received before a request goes out cannot be its answer: the rest of a chunk
// behind the reply just taken, a partial frame left by a timeout, or replies left on the line.
void SerialPortManager::dropStaleInput() {
    int dropped = rxBuffer.size() + incoming.size() - incomingTaken;
    incomingTaken = incoming.size();
    rxBuffer.clear();
    damagedSpanLeft = 0;
    if (line->isOpen())
        dropped += line->clearInput();
    if (dropped > 0)
        qDebug() << "stale bytes dropped" << dropped;
}

// The frame on the line is given up: each writing the board has not answered may still be.
void SerialPortManager::abandonExchange() {
    if (headWritings > headAnswers)
        noteOwedReplies(codeOnLine);
    headWritings = 0;
    headAnswers = 0;
    barrier.clear();
}

// The frame on the line has its answer. Returns whether the board may still owe answers to it:
// it was written more often than frames came for it.
bool SerialPortManager::closeExchange() {
    ++headAnswers;
    const bool owed = headWritings > headAnswers;
    headWritings = 0;
    headAnswers = 0;
    return owed;
}

void SerialPortManager::noteOwedReplies(uint8_t cmd) {
    lineInDoubt = true;
    owedCodes.removeAll(cmd);
    owedCodes.append(cmd);
}

// A code that none of the owed requests has, nor the request it goes before; when every
// candidate is owed, the one owed longest ago.
QByteArray SerialPortManager::barrierBefore(const QByteArray& request) const {
    const uint8_t requestCode = bytesOf(request)[2];
    uint8_t chosen = 0;
    int chosenRank = std::numeric_limits<int>::max();
    for (uint8_t code : BARRIER_CODES) {
        const int rank = owedCodes.indexOf(code);
        if (code != requestCode && rank < chosenRank) {
            chosen = code;
            chosenRank = rank;
        }
    }
    return buildFrame(bytesOf(request)[1], chosen, singleByte(0));
}

void SerialPortManager::StopSend() {
    replyTimer.stop();
    abandonExchange();
    queue.clear();
}

void SerialPortManager::FinishOTA() {
    qDebug() << "SerialPortManager::FinishOTA" << queue.size();
    StopSend();
}

// The board may answer raw bytes at any time, so the next batch begins with a barrier.
bool SerialPortManager::WriteRaw(const QByteArray& bytes) {
    if (!line->isOpen())
        return false;
    if (!writesAllowed) {
        qDebug() << "read-only: raw bytes not sent" << bytes.size();
        return false;
    }
    line->write(bytes);
    if (bytes.size() >= HEADER_SIZE && static_cast<uint8_t>(bytes.at(0)) == START_BYTE)
        noteOwedReplies(static_cast<uint8_t>(bytes.at(2)));
    else
        lineInDoubt = true;
    return true;
}

void SerialPortManager::OnReplyTimeout() {
    if (!barrier.isEmpty()) {
        onBarrierTimeout();
        return;
    }
    qDebug() << "timeout" << timeoutCount;
    ++timeoutCount;
    if (timeoutCount < batchTimeoutLimit()) {
        SendNext();
        return;
    }
    failBatch(Failure::NoReply);
}

// A board that sent a damaged answer in this batch is not silent: it has the full limit.
int SerialPortManager::batchTimeoutLimit() const {
    return heardDamagedAnswer ? MAX_TIMEOUTS : timeoutLimit;
}

// Where a silent board is an answer (a bus scan), a silent barrier is one too. A board that
// answered nothing at all is silent; one that kept answering earlier requests has not settled.
void SerialPortManager::onBarrierTimeout() {
    qDebug() << "barrier timeout" << barrierTimeoutCount;
    ++barrierTimeoutCount;
    if (barrierTimeoutCount < std::min(batchTimeoutLimit(), MAX_BARRIER_TIMEOUTS)) {
        SendNext();
        return;
    }
    failBatch(droppedWhileSyncing.isEmpty() ? Failure::NoReply : Failure::LineUnsettled);
}

void SerialPortManager::failBatch(Failure why) {
    replyTimer.stop();
    abandonExchange();
    lastFailure = why;
    emit OpFailEvent();
}

void SerialPortManager::receiveFromPort() {
    const QByteArray chunk = line->readAll();
    if (!chunk.isEmpty())
        ReceiveData(chunk);
}

// Every complete frame is processed before returning, in order. A chunk is taken in slices so
// that the buffer never holds more than RX_BUFFER_LIMIT bytes; after the frames are drained the
// buffer holds less than one frame, so every slice makes room for the next. When a reply takes
// the head and the next request goes out, the rest of the chunk arrived before it and is dropped
// with the other stale bytes. A call made from a slot while frames are being drained (a nested
// event loop) only appends; the outer call goes on.
void SerialPortManager::ReceiveData(QByteArray chunk) {
    if (draining) {
        const int room = RX_BUFFER_LIMIT - rxBuffer.size();
        rxBuffer.append(chunk.left(room));
        if (chunk.size() > room)
            qDebug() << "receive buffer full, dropped" << chunk.size() - room << "bytes";
        return;
    }
    incoming = chunk;
    incomingTaken = 0;
    while (incomingTaken < incoming.size()) {
        const int room = RX_BUFFER_LIMIT - rxBuffer.size();
        const int slice = std::min(room, incoming.size() - incomingTaken);
        rxBuffer.append(incoming.constData() + incomingTaken, slice);
        incomingTaken += slice;
        drainFrames();
    }
    incoming.clear();
    incomingTaken = 0;
}

void SerialPortManager::drainFrames() {
    draining = true;
    do {
        CheckFrame(rxBuffer);
    } while (processData(rxBuffer));
    draining = false;
}

void SerialPortManager::CheckFrame(QByteArray& buffer) {
    for (;;) {
        const int start = buffer.indexOf(static_cast<char>(START_BYTE));
        discardFront(buffer, start < 0 ? buffer.size() : start);
        if (buffer.size() < HEADER_SIZE)
            return;
        const uint8_t* b = bytesOf(buffer);
        if (!isValidAddress(b[1])) {
            qDebug() << "battery addr error" << b[1];
            discardFront(buffer, RESYNC_STEP);
            continue;
        }
        if (!isKnownCommand(b[2])) {
            qDebug() << "cmd id error" << b[2];
            discardFront(buffer, UNKNOWN_COMMAND_STEP);
            continue;
        }
        const int n = b[3];
        if (buffer.size() < n + FRAME_OVERHEAD)
            return;
        if (b[n + 6] != END_CR || b[n + 7] != END_LF) {
            qDebug() << "d a error" << b[n + 6] << b[n + 7];
            takeDamagedFrame(b);
            discardFront(buffer, RESYNC_STEP);
            continue;
        }
        const uint16_t computed = checksum(b + 1, n + 3);
        const uint16_t received = readU16(b + HEADER_SIZE + n);
        if (computed != received) {
            qDebug() << "sum error" << computed << received;
            takeDamagedFrame(b);
            discardFront(buffer, RESYNC_STEP);
            continue;
        }
        return;
    }
}

void SerialPortManager::discardFront(QByteArray& buffer, int count) {
    buffer.remove(0, count);
    damagedSpanLeft = std::max(0, damagedSpanLeft - count);
}

// A damaged frame whose header is that of the request on the line (its address, its command code
// and the length its reply has) came for that request: it is paid as an answer, though it cannot
// be used. A start byte inside a frame already taken so does not make another; a code the board
// may still owe from before could be an earlier request's, and is not taken.
void SerialPortManager::takeDamagedFrame(const uint8_t* header) {
    const QByteArray request = requestOnLine();
    if (request.isEmpty() || damagedSpanLeft > 0 || headAnswers >= headWritings)
        return;
    const uint8_t cmd = header[2];
    const int required = requiredReplyLength(cmd);
    const bool sameHeader = header[1] == bytesOf(request)[1] && cmd == bytesOf(request)[2] &&
                            (required == ANY_LENGTH || header[3] == required);
    if (!sameHeader || owedCodes.contains(cmd))
        return;
    ++headAnswers;
    ++damagedAnswerCount;
    heardDamagedAnswer = true;
    damagedSpanLeft = header[3] + FRAME_OVERHEAD;
    qDebug() << "damaged answer to" << commandName(cmd);
}

// Takes the valid frame at the front of the buffer, if one is complete: hands it on, removes it
// and advances the queue. Returns whether a frame was taken.
bool SerialPortManager::processData(QByteArray& buffer) {
    if (buffer.size() <= HEADER_SIZE)
        return false;
    const int n = bytesOf(buffer)[3];
    if (buffer.size() < n + FRAME_OVERHEAD)
        return false;
    const uint8_t cmd = bytesOf(buffer)[2];
    const QByteArray frame = buffer.left(n + FRAME_OVERHEAD);
    if (isFromOtherAddress(frame)) {
        qDebug().noquote() << QStringLiteral("reply from address 0x%1 to a request to 0x%2 dropped")
                                  .arg(bytesOf(frame)[1], 2, 16, QLatin1Char('0'))
                                  .arg(bytesOf(requestOnLine())[1], 2, 16, QLatin1Char('0'));
        discardFront(buffer, frame.size());
        return true;
    }
    if (!barrier.isEmpty() || (lineInDoubt && !queue.isEmpty())) {
        discardFront(buffer, frame.size());
        takeWhileSyncing(cmd);
        return true;
    }
    qDebug() << "SerialPortManager::processData" << buffer.toHex();
    const bool handedOn = handOn(frame);
    discardFront(buffer, handedOn ? frame.size() : RESYNC_STEP);
    advance(cmd);
    return true;
}

// On a shared bus every board hears every request; only the addressed one answers it.
bool SerialPortManager::isFromOtherAddress(const QByteArray& frame) const {
    const QByteArray request = requestOnLine();
    return !request.isEmpty() && request.at(1) != frame.at(1);
}

QByteArray SerialPortManager::requestOnLine() const {
    if (!barrier.isEmpty())
        return barrier;
    return queue.isEmpty() ? QByteArray() : queue.first();
}

// Emits callback for a frame of acceptable length; false after a data length error.
bool SerialPortManager::handOn(const QByteArray& frame) {
    const uint8_t cmd = bytesOf(frame)[2];
    const int n = bytesOf(frame)[3];
    if (isLiveRead(cmd))
        qDebug() << commandName(cmd);
    const int required = requiredReplyLength(cmd);
    if (required != ANY_LENGTH && n != required) {
        qDebug() << "data length error";
        return false;
    }
    Reply reply = Reply::fromFrame(frame);
    if (cmd == CMD_READ_CURRENT_BA)
        logBatteryState(reply.data());
    if (cmd == CMD_READ_EEPROM)
        reply.eepromOffset = headEepromOffset();
    emit callback(reply);
    return true;
}

// The reply carries no offset: it answers the block the head request asked for.
int SerialPortManager::headEepromOffset() const {
    if (queue.isEmpty())
        return Reply::NO_OFFSET;
    const QByteArray& head = queue.first();
    const uint8_t headCmd = bytesOf(head)[2];
    if (headCmd != CMD_READ_EEPROM || head.size() < HEADER_SIZE + 2) {
        qDebug() << "eeprom reply without eeprom request, head" << headCmd;
        return Reply::NO_OFFSET;
    }
    const int offset = readU16(bytesOf(head) + HEADER_SIZE);
    if (offset + EEPROM_BLOCK_SIZE > EEPROM_SIZE) {
        qDebug() << "eeprom reply outside the image, offset" << offset;
        return Reply::NO_OFFSET;
    }
    return offset;
}

void SerialPortManager::advance(uint8_t cmd) {
    if (queue.isEmpty()) {
        qDebug() << "empty";
        return;
    }
    const uint8_t headCmd = bytesOf(queue.first())[2];
    if (headCmd != cmd) {
        qDebug() << "buf2[2] != cmd" << headCmd << cmd;
        return;
    }
    queue.removeFirst();
    replyTimer.stop();
    if (closeExchange())
        noteOwedReplies(cmd);
    SendNext();
}

// While replies may be owed, none is handed on to a batch: those from before are dropped, and
// the barrier's own answer shows that they have all come.
void SerialPortManager::takeWhileSyncing(uint8_t cmd) {
    if (barrier.isEmpty() || bytesOf(barrier)[2] != cmd) {
        if (barrier.isEmpty())
            qDebug() << "reply owed from before dropped" << cmd;
        else
            droppedWhileSyncing.append(static_cast<char>(cmd));
        return;
    }
    replyTimer.stop();
    qDebug().noquote() << QStringLiteral("barrier %1 answered, replies from before dropped: %2")
                              .arg(commandName(cmd))
                              .arg(droppedWhileSyncing.isEmpty()
                                       ? QStringLiteral("none")
                                       : QString::fromLatin1(droppedWhileSyncing.toHex(' ')));
    barrier.clear();
    if (closeExchange()) {
        owedCodes = {cmd};
    } else {
        owedCodes.clear();
        lineInDoubt = false;
    }
    SendNext();
}

void SerialPortManager::onLineLost(const QString& reason) {
    qDebug() << "port lost" << line->name() << reason;
    StopSend();
    rxBuffer.clear();
    damagedSpanLeft = 0;
    emit PortLostEvent(line->name());
}
