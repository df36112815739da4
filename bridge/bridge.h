#pragma once

#include "bridge/bridge_config.h"

#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <QString>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <tuple>

class MqttConnection;
class MqttPublisher;

// A board the bridge polls: the section of its serial line in the configuration, and its address.
struct BoardAddress {
    QString section;
    uint8_t address = 0;

    bool operator<(const BoardAddress& other) const {
        return std::tie(section, address) < std::tie(other.section, other.address);
    }
};

// What the poller hands on to the broker, board by board and cycle by cycle. A board is named
// and given a connection of its own once its parameter image is in; before that it has no topics,
// and what is said about it is not published. The bridge has a connection of its own from the
// start, so the broker is reached, or said to be out of reach, whether or not a board answers; on
// it the bridge hears Home Assistant say "online" on <discovery prefix>/status when it starts, and
// then publishes every board's discovery, availability and latest state again.
// One line per change goes to logLine(): a board that does not answer, stops answering or answers
// again, another board behind a board's address, the broker reached or lost (all connections
// together).
class Bridge : public QObject {
    Q_OBJECT
public:
    // The boards are those of the lines' addresses, read every pollSeconds.
    Bridge(const BrokerConfig& broker, const QList<PortConfig>& ports, int pollSeconds,
           QObject* parent = nullptr);
    // Every board goes "offline" and every connection closes.
    ~Bridge() override;

    // Starts the bridge's own connection. False, with the reason, when it cannot be set up.
    bool start(QString* error);

    // The board's 512-byte parameter image and its software version, read when the board answers
    // for the first time or again. The board gets its id and its connection, which connects, and
    // its discovery is published again. An id other than the one it had is another board behind
    // the same address: the one before goes offline for good. False, with the reason, when the
    // board is none of the bridge's or its connection cannot be set up.
    bool identify(const BoardAddress& board, const QByteArray& image, const QString& version, QString* error);
    // The board's state as `kelvane-cli read` prints it, from a batch that succeeded.
    void publishState(const BoardAddress& board, const QJsonObject& state);
    // The board's batch failed: it is offline until a state of it comes again.
    void reportFailure(const BoardAddress& board);

    // The board's id; empty until identify() has named it.
    QString boardId(const BoardAddress& board) const;

signals:
    void logLine(const QString& line);

private:
    enum class Answering { NotYet, Yes, Stopped, Never };
    struct Board {
        QString path;
        qint32 baudRate = 0;
        int expireAfterS = 0; // of its states in Home Assistant
        std::unique_ptr<MqttPublisher> publisher;
        Answering answering = Answering::NotYet;
    };

    Board* find(const BoardAddress& board);
    QString idFor(const BoardAddress& board, const QByteArray& image) const;
    bool connectBoard(const BoardAddress& board, Board& known, const QString& id, QString* error);
    bool replace(const BoardAddress& board, Board& known, const QString& id, QString* error);
    void linkChanged(const QString& connection, bool connected, const QString& line);
    void onMessage(const QString& topic, const QByteArray& payload);
    QString describe(const BoardAddress& board, const Board& known) const;

    const BrokerConfig broker;
    std::map<BoardAddress, Board> boards;
    std::unique_ptr<MqttConnection> own;
    QSet<QString> connected; // the bridge's own connection is the empty name, a board's its id
    std::optional<bool> brokerReached;
};
