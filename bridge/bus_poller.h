#pragma once

#include "bridge/bridge.h"
#include "bridge/bridge_config.h"
#include "health/pack_health.h"
#include "session/board_poller.h"
#include "session/board_session.h"

#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QSet>
#include <map>
#include <memory>

class ReadCycleJob;

// One serial line of the bridge: its own board session reads the line's boards one after another,
// a round every poll interval, and hands each board's state, or its failure, to the bridge. The
// session holds an image of each board's parameters. A board's parameters are read in full until
// it has been named, and again whenever it answers after a failure or after the port was lost, as
// it may be another board by then. A lost port is opened again once a second.
class BusPoller : public QObject {
    Q_OBJECT
public:
    BusPoller(const PortConfig& port, Bridge& bridge, int pollSeconds, QObject* parent = nullptr);

    // Opens the port and reads a round now and every poll interval; a port that does not open is
    // tried again once a second.
    void start();
    // Nothing that writes reaches the line's boards (the bridge's default).
    void setReadOnly(bool on) { session.setReadOnly(on); }

signals:
    void roundFinished();
    void logLine(const QString& line);

private:
    void startRound();
    void readNextBoard();
    void readParameters(uint8_t address);
    void readCycle(uint8_t address);
    void afterCycle(uint8_t address, const JobResult& result);
    void nameOrRenew(uint8_t address, const ReadCycleJob& cycle);
    // The state the bridge publishes: the read cycle as `kelvane-cli read` prints it, with the
    // board's health under "health" and its protections in words under "protection", from the
    // board's image as it was when its cycle ended.
    QJsonObject stateWithHealth(uint8_t address, const ReadCycleJob& cycle, const QByteArray& imageBytes);
    void onPortLost();
    template <typename Job> Job* replaceJob();
    BoardAddress boardAt(uint8_t address) const { return {port.section, address}; }

    PortConfig port;
    Bridge& bridge;
    const int pollSeconds;
    BoardSession session;
    BoardPoller poller{session};
    std::unique_ptr<BoardJob> job;
    // What a board was announced with.
    struct Announced {
        QString version;
        int seriesCount = 0;
        bool operator!=(const Announced& other) const {
            return version != other.version || seriesCount != other.seriesCount;
        }
    };

    QSet<uint8_t> named;
    std::map<uint8_t, Announced> announced;
    // Each board's health, from its read cycles on the poller's clock; begun anew when another
    // board answers at the address.
    std::map<uint8_t, packhealth::PackHealth> health;
    std::map<uint8_t, QString> healthOf;
    QElapsedTimer clock;
    int next = 0; // index of the board read now
};
