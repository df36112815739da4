/*
 * Keeps one entry per configured board and turns the poller's results into broker traffic and log
 * lines. identify() has to succeed before publishState() has any effect, since it works out the id
 * and creates the board's publisher. From then on, states and failures move the entry's answering
 * value, and a line is logged only when that value changes in a way worth telling. The bridge's
 * own connection and the boards' publishers all report to linkChanged(), which merges them into a
 * single view of whether the broker is reached.
 */
#include "bridge/bridge.h"

#include "bridge/board_identity.h"
#include "bridge/ha_discovery.h"
#include "bridge/mqtt_connection.h"
#include "bridge/mqtt_publisher.h"
#include "session/port_choice.h"

#include <QJsonDocument>

namespace {

const uint8_t* bytesOf(const QByteArray& image) {
    return reinterpret_cast<const uint8_t*>(image.constData());
}

const QString OWN_CONNECTION;
// What Home Assistant says on its status topic when it starts.
const char HOME_ASSISTANT_ONLINE[] = "online";

QString statusTopic(const BrokerConfig& broker) {
    return broker.discoveryPrefix + QStringLiteral("/status");
}

} // namespace

Bridge::Bridge(const BrokerConfig& broker, const QList<PortConfig>& ports, int pollSeconds, QObject* parent)
    : QObject(parent), broker(broker) {
    // Creates every entry up front, since find() never adds one: a section and address not listed
    // here stay unknown to the bridge. Boards of one line get the same expiry, which depends on
    // the poll interval and on how many addresses share the line.
    for (const PortConfig& port : ports) {
        for (uint8_t address : port.addresses) {
            Board& board = boards[{port.section, address}];
            board.path = port.path;
            board.baudRate = port.serial.baudRate;
            board.expireAfterS = hadiscovery::expirySeconds(pollSeconds, port.addresses.size());
        }
    }
}

// Defined here, where MqttConnection and MqttPublisher are complete types; the header only
// declares them, and unique_ptr needs the full type to delete.
Bridge::~Bridge() = default;

bool Bridge::start(QString* error) {
    own = std::make_unique<MqttConnection>(broker, boardidentity::clientId(broker.clientId));
    connect(own.get(), &MqttConnection::linkChanged, this,
            [this](bool isUp, const QString& line) { linkChanged(OWN_CONNECTION, isUp, line); });
    own->subscribe(statusTopic(broker));
    connect(own.get(), &MqttConnection::messageReceived, this, &Bridge::onMessage);
    return own->start(error);
}

// Home Assistant has started and knows nothing it was not told since.
void Bridge::onMessage(const QString& topic, const QByteArray& payload) {
    // Both have to match exactly, so any other payload on the status topic is ignored.
    if (topic != statusTopic(broker) || payload != HOME_ASSISTANT_ONLINE)
        return;
    for (auto& board : boards) {
        if (board.second.publisher)
            board.second.publisher->publishAll();
    }
}

bool Bridge::identify(const BoardAddress& board, const QByteArray& image, const QString& version,
                      QString* error) {
    Board* known = find(board);
    if (!known) {
        *error = QStringLiteral("[%1] 0x%2 is no board of the bridge")
                     .arg(board.section)
                     .arg(board.address, 2, 16, QLatin1Char('0'));
        return false;
    }
    // Has to come before the image is used: the functions below get a bare pointer and cannot
    // check the length themselves.
    if (image.size() != protocol::EEPROM_SIZE) {
        *error = QStringLiteral("%1: a parameter image of %2 bytes, not %3")
                     .arg(describe(board, *known))
                     .arg(protocol::EEPROM_SIZE)
                     .arg(image.size());
        return false;
    }
    const QString id = idFor(board, image);
    // A changed id swaps the publisher, a first id creates one, and an unchanged id keeps the
    // connection and only renews the discovery.
    if (known->publisher && known->publisher->boardId() != id && !replace(board, *known, id, error))
        return false;
    if (!known->publisher && !connectBoard(board, *known, id, error))
        return false;
    hadiscovery::BoardDescription description = hadiscovery::describe(id, bytesOf(image), version);
    description.expireAfterS = known->expireAfterS;
    known->publisher->setDiscovery(hadiscovery::announce(description, broker));
    return true;
}

// The board's serial number unless another board goes by it, or may: every board's fallback id is
// kept for that board alone.
QString Bridge::idFor(const BoardAddress& board, const QByteArray& image) const {
    QSet<QString> taken;
    for (const auto& [address, other] : boards) {
        // The board itself is left out. Otherwise the serial number it already goes by would count
        // as taken, and it would drop to its fallback id when identified again.
        if (address.section == board.section && address.address == board.address)
            continue;
        // Reserved even while that board is unnamed or goes by its serial number. With a board
        // 0x18 on bus1, another board whose serial number reads "bus1-18" gets its own fallback id
        // instead.
        taken.insert(boardidentity::fallbackId(address.section, address.address));
        if (other.publisher)
            taken.insert(other.publisher->boardId());
    }
    return boardidentity::boardId(boardidentity::serialNumber(bytesOf(image)), board.section, board.address,
                                  taken);
}

bool Bridge::connectBoard(const BoardAddress& board, Board& known, const QString& id, QString* error) {
    auto publisher = std::make_unique<MqttPublisher>(broker, id);
    // Connected before start(), so that no report made while starting is missed. The lambda holds
    // its own copy of the id, the name under which linkChanged() keeps this connection.
    connect(publisher.get(), &MqttPublisher::linkChanged, this,
            [this, id](bool isUp, const QString& line) { linkChanged(id, isUp, line); });
    if (!publisher->start(error)) {
        *error = QStringLiteral("%1: %2").arg(describe(board, known), *error);
        return false;
    }
    // Stored only after a successful start. On failure the entry has no publisher, so the next
    // identify() tries to connect again.
    known.publisher = std::move(publisher);
    return true;
}

// Another board answers behind the board's address: the one before says "offline" and closes.
bool Bridge::replace(const BoardAddress& board, Board& known, const QString& id, QString* error) {
    const QString before = known.publisher->boardId();
    // Taken out by hand, as a name left in the set would count the broker as reached with that
    // connection gone. Bypassing linkChanged() also means that the swap itself logs no change of
    // the broker.
    connected.remove(before);
    known.publisher.reset();
    if (!connectBoard(board, known, id, error))
        return false;
    // With this set, the next publishState() does not add "answers again" to the line below when
    // the earlier board had stopped.
    known.answering = Answering::Yes;
    emit logLine(QStringLiteral("%1 answers in place of board %2").arg(describe(board, known), before));
    return true;
}

void Bridge::publishState(const BoardAddress& board, const QJsonObject& state) {
    Board* known = find(board);
    if (!known || !known->publisher)
        return;
    known->publisher->publishState(QJsonDocument(state).toJson(QJsonDocument::Compact));
    // Stores the new value and returns the old one, which decides the line. A board that answers
    // from the start goes from NotYet to Yes without a line.
    const Answering before = std::exchange(known->answering, Answering::Yes);
    if (before == Answering::Stopped) {
        known->publisher->setOnline(true);
        emit logLine(QStringLiteral("%1 answers again").arg(describe(board, *known)));
    } else if (before == Answering::Never) {
        emit logLine(QStringLiteral("%1 answers").arg(describe(board, *known)));
    }
}

void Bridge::reportFailure(const BoardAddress& board) {
    Board* known = find(board);
    if (!known)
        return;
    // Only NotYet and Yes lead on from here, so a board that keeps failing is logged once and not
    // at each poll.
    if (known->answering == Answering::NotYet) {
        known->answering = Answering::Never;
        emit logLine(QStringLiteral("%1 does not answer").arg(describe(board, *known)));
    } else if (known->answering == Answering::Yes) {
        known->answering = Answering::Stopped;
        known->publisher->setOnline(false);
        emit logLine(QStringLiteral("%1 stopped answering").arg(describe(board, *known)));
    }
}

QString Bridge::boardId(const BoardAddress& board) const {
    const auto found = boards.find(board);
    return found == boards.end() || !found->second.publisher ? QString() : found->second.publisher->boardId();
}

Bridge::Board* Bridge::find(const BoardAddress& board) {
    const auto found = boards.find(board);
    return found == boards.end() ? nullptr : &found->second;
}

// The broker counts as reached while any connection is up; a line is logged only when that
// changes.
void Bridge::linkChanged(const QString& connection, bool isUp, const QString& line) {
    if (isUp)
        connected.insert(connection);
    else
        connected.remove(connection);
    const bool reached = !connected.isEmpty();
    // brokerReached is empty at first and equals neither true nor false, so the first report is
    // logged either way. Later, with two connections up, losing one changes nothing; losing the
    // second logs its line.
    if (brokerReached == reached)
        return;
    brokerReached = reached;
    emit logLine(line);
}

QString Bridge::describe(const BoardAddress& board, const Board& known) const {
    // The address is padded to two hex digits, so 7 reads 0x07.
    const QString address =
        QStringLiteral("[%1] 0x%2").arg(board.section).arg(board.address, 2, 16, QLatin1Char('0'));
    const QString line = QStringLiteral("%1, %2 baud").arg(known.path).arg(known.baudRate);
    return known.publisher
               ? QStringLiteral("board %1 (%2, %3)").arg(known.publisher->boardId(), address, line)
               : QStringLiteral("board at %1 (%2)").arg(address, line);
}
