// Arbitrary bytes in arbitrary chunks into the receive path of a link with requests queued:
// nothing may crash, read outside a reply, or let the receive buffer grow without bound.

#include "link/serial_port_manager.h"
#include "session/board_image.h"

#include <QCoreApplication>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>
#include <memory>

namespace {

constexpr int MAX_CHUNK = 600;
constexpr int MAX_QUEUED = 8;

void discard(QtMsgType, const QMessageLogContext&, const QString&) {}

void startApplication() {
    static int argc = 1;
    static char name[] = "fuzz-receive";
    static char* argv[] = {name, nullptr};
    static QCoreApplication application(argc, argv);
    qInstallMessageHandler(discard);
}

void queueRequest(SerialPortManager& link, FuzzedDataProvider& in) {
    const uint8_t address = in.ConsumeIntegralInRange<uint8_t>(protocol::MIN_ADDRESS, protocol::MAX_ADDRESS);
    const uint8_t bytes[252] = {};
    switch (in.ConsumeIntegralInRange(0, 6)) {
    case 0:
        link.ReadVersion(address);
        break;
    case 1:
        link.ReadVol1_12(address);
        break;
    case 2:
        link.ReadCurrentBa(address);
        break;
    case 3:
        link.ReadEeprom(address, in.ConsumeIntegral<uint16_t>());
        break;
    case 4:
        link.WriteEeprom(address, in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegral<uint8_t>(), bytes);
        break;
    case 5:
        link.SetBalance(address, protocol::SWITCH_QUERY);
        break;
    default:
        link.WriteOtaData(address, in.ConsumeIntegral<uint16_t>(), in.ConsumeIntegralInRange<uint8_t>(0, 16),
                          bytes);
        break;
    }
}

// Reads every byte a handler may read, so that a pointer to too short a reply shows up.
// Every byte the reply says it has is read: its frame, and the data its command requires.
void readReply(const Reply& reply) {
    int length = protocol::requiredReplyLength(reply.command);
    if (length == protocol::ANY_LENGTH)
        length = reply.dataLength();
    if (length != reply.dataLength())
        std::abort();
    volatile uint8_t sum = 0;
    for (const char byte : reply.frame)
        sum = static_cast<uint8_t>(sum + byte);
    for (int i = 0; i < length; ++i)
        sum = static_cast<uint8_t>(sum + reply.data()[i]);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    startApplication();
    FuzzedDataProvider in(data, size);
    // On the heap: Qt's libraries keep no frame pointers, and ASan's fast unwinder, entering a Qt
    // constructor whose frame register holds `this`, would take a stack object for a frame and store
    // its stale contents as a new allocation stack on every run.
    const auto owner = std::make_unique<SerialPortManager>();
    SerialPortManager& link = *owner;
    const int queued = in.ConsumeIntegralInRange(0, MAX_QUEUED);
    for (int i = 0; i < queued; ++i)
        queueRequest(link, in);
    // Handlers chain the next request from a reply, or end the batch, as the pages do.
    const bool chain = in.ConsumeBool();
    // The image stores every block where its request asked, never outside itself.
    const auto image = std::make_unique<BoardImage>();
    QObject::connect(&link, &SerialPortManager::callback, [&](const Reply& reply) {
        readReply(reply);
        image->take(reply);
        const uint8_t cmd = reply.command;
        if (chain && cmd == CMD_ID_WRITE_OTA_DATA)
            link.ReadVersion(protocol::DEFAULT_ADDRESS);
        else if (cmd == CMD_WRITE_EEPROM)
            link.StopSend();
    });
    while (in.remaining_bytes() > 0) {
        if (in.ConsumeIntegralInRange(0, 15) == 0)
            link.OnReplyTimeout();
        const size_t chunk = in.ConsumeIntegralInRange<size_t>(1, MAX_CHUNK);
        const std::string bytes = in.ConsumeBytesAsString(chunk);
        link.ReceiveData(QByteArray(bytes.data(), static_cast<int>(bytes.size())));
        if (link.pendingBytes() > SerialPortManager::RX_BUFFER_LIMIT)
            std::abort();
    }
    return 0;
}
