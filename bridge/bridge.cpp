#include "bridge/bridge.h"

#include "bridge/board_identity.h"
#include "bridge/ha_discovery.h"
#include "bridge/mqtt_publisher.h"
#include "link/protocol.h"

#include <QJsonDocument>

namespace {

const uint8_t* bytesOf(const QByteArray& image) {
    return reinterpret_cast<const uint8_t*>(image.constData());
}

} // namespace

Bridge::Bridge(const BrokerConfig& broker, QObject* parent) : QObject(parent), broker(broker) {}

Bridge::~Bridge() = default;

bool Bridge::identify(const BoardAddress& board, const QByteArray& image, const QString& version,
                      QString* error) {
    if (image.size() != protocol::EEPROM_SIZE) {
        *error = QStringLiteral("%1: a parameter image of %2 bytes, not %3")
                     .arg(describe(board, QString()))
                     .arg(protocol::EEPROM_SIZE)
                     .arg(image.size());
        return false;
    }
    if (!find(board) && !addBoard(board, image, error))
        return false;
    MqttPublisher& publisher = *find(board)->publisher;
    publisher.setDiscovery(
        hadiscovery::messages(hadiscovery::describe(publisher.boardId(), bytesOf(image), version), broker));
    return true;
}

bool Bridge::addBoard(const BoardAddress& board, const QByteArray& image, QString* error) {
    const QString id = boardidentity::boardId(boardidentity::serialNumber(bytesOf(image)), board.section,
                                              board.address, takenIds);
    auto publisher = std::make_unique<MqttPublisher>(broker, id);
    connect(publisher.get(), &MqttPublisher::linkChanged, this,
            [this, id](bool connected, const QString& line) { linkChanged(id, connected, line); });
    if (!publisher->start(error))
        return false;
    takenIds.insert(id);
    boards[board].publisher = std::move(publisher);
    return true;
}

void Bridge::publishState(const BoardAddress& board, const QJsonObject& state) {
    Board* known = find(board);
    if (!known)
        return;
    known->publisher->publishState(QJsonDocument(state).toJson(QJsonDocument::Compact));
    if (known->answering)
        return;
    known->answering = true;
    known->publisher->setOnline(true);
    emit logLine(QStringLiteral("%1 answers again").arg(describe(board, known->publisher->boardId())));
}

void Bridge::reportFailure(const BoardAddress& board) {
    Board* known = find(board);
    if (!known || !known->answering)
        return;
    known->answering = false;
    known->publisher->setOnline(false);
    emit logLine(QStringLiteral("%1 stopped answering").arg(describe(board, known->publisher->boardId())));
}

QString Bridge::boardId(const BoardAddress& board) const {
    const auto found = boards.find(board);
    return found == boards.end() ? QString() : found->second.publisher->boardId();
}

Bridge::Board* Bridge::find(const BoardAddress& board) {
    const auto found = boards.find(board);
    return found == boards.end() ? nullptr : &found->second;
}

// The broker counts as reached while any board's client is connected to it.
void Bridge::linkChanged(const QString& boardId, bool connected, const QString& line) {
    if (connected)
        connectedIds.insert(boardId);
    else
        connectedIds.remove(boardId);
    const bool reached = !connectedIds.isEmpty();
    if (brokerReached == reached)
        return;
    brokerReached = reached;
    emit logLine(line);
}

QString Bridge::describe(const BoardAddress& board, const QString& id) {
    const QString where =
        QStringLiteral("[%1] 0x%2").arg(board.section).arg(board.address, 2, 16, QLatin1Char('0'));
    return id.isEmpty() ? QStringLiteral("board at %1").arg(where)
                        : QStringLiteral("board %1 (%2)").arg(id, where);
}
