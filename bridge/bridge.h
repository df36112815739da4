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
// and given a client of its own once its parameter image is in; before that it has no topics,
// and what is said about it is not published. One line per change goes to logLine(): a board
// that stops answering or answers again, the broker reached or lost (all boards together).
class Bridge : public QObject {
    Q_OBJECT
public:
    explicit Bridge(const BrokerConfig& broker, QObject* parent = nullptr);
    // Every board goes "offline" and every client closes.
    ~Bridge() override;

    // The board's 512-byte parameter image and its software version, read. The first time, the
    // board gets its id and its client, which connects; every time, its discovery is published
    // again. False, with the reason, when its client cannot be set up.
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
    struct Board {
        std::unique_ptr<MqttPublisher> publisher;
        bool answering = true;
    };

    Board* find(const BoardAddress& board);
    bool addBoard(const BoardAddress& board, const QByteArray& image, QString* error);
    void linkChanged(const QString& boardId, bool connected, const QString& line);
    static QString describe(const BoardAddress& board, const QString& id);

    const BrokerConfig broker;
    std::map<BoardAddress, Board> boards;
    QSet<QString> takenIds;
    QSet<QString> connectedIds;
    std::optional<bool> brokerReached;
};
