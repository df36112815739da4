#include "bridge/bus_poller.h"

#include "bridge/problem_text.h"
#include "health/health_json.h"
#include "health/live_reading.h"
#include "monitor/cell_summary.h"
#include "session/parameter_jobs.h"
#include "session/read_cycle_job.h"

#include <QDebug>

BusPoller::BusPoller(const PortConfig& port, Bridge& bridge, int pollSeconds, QObject* parent)
    : QObject(parent), port(port), bridge(bridge), pollSeconds(pollSeconds) {
    connect(&session, &BoardSession::portLost, this, &BusPoller::onPortLost);
    connect(&poller, &BoardPoller::cycleDue, this, &BusPoller::startRound);
}

// A port that does not open is tried again once a second; the first round starts once it is open.
void BusPoller::start() {
    clock.start();
    QString reason;
    if (!session.open(port.path, port.serial, &reason)) {
        emit logLine(QStringLiteral("[%1] cannot open %2: %3; trying again every second")
                         .arg(port.section, port.path, reason));
        session.retryOpen();
    }
    poller.start(pollSeconds);
}

// The poller starts a round once the round before has ended, with the port open.
void BusPoller::startRound() {
    next = 0;
    readNextBoard();
}

void BusPoller::readNextBoard() {
    if (next >= port.addresses.size()) {
        emit roundFinished();
        return;
    }
    const uint8_t address = port.addresses.at(next);
    session.setAddress(address);
    if (named.contains(address))
        readCycle(address);
    else
        readParameters(address);
}

// The job before is still on the stack of its own signal: it is deleted from the event loop.
template <typename Job> Job* BusPoller::replaceJob() {
    if (job)
        job.release()->deleteLater();
    auto* created = new Job;
    job.reset(created);
    return created;
}

void BusPoller::readParameters(uint8_t address) {
    auto* read = replaceJob<ParameterReadJob>();
    connect(read, &BoardJob::finished, this, [this, address](const JobResult& result) {
        if (result.ok())
            readCycle(address);
        else
            afterCycle(address, result);
    });
    session.start(*read);
}

void BusPoller::readCycle(uint8_t address) {
    auto* cycle = replaceJob<ReadCycleJob>();
    connect(cycle, &BoardJob::finished, this,
            [this, address](const JobResult& result) { afterCycle(address, result); });
    session.start(*cycle);
}

void BusPoller::afterCycle(uint8_t address, const JobResult& result) {
    const auto* cycle = qobject_cast<const ReadCycleJob*>(job.get());
    if (result.ok() && cycle) {
        nameOrRenew(address, *cycle);
        // The next board's first request goes out before this board's state is made and published,
        // so that the work is done while the request and its reply are on the line. Until the event
        // loop turns the finished job is not deleted; the session speaks to the next board by then,
        // so this board's image is kept aside.
        const QByteArray image = session.image().range(0, protocol::EEPROM_SIZE);
        job.release()->deleteLater();
        ++next;
        readNextBoard();
        bridge.publishState(boardAt(address), stateWithHealth(address, *cycle, image));
        return;
    }
    // Whatever answers at this address next may be another board.
    named.remove(address);
    health[address].interrupt();
    bridge.reportFailure(boardAt(address));
    if (result.status == JobResult::PortLost)
        return;
    ++next;
    readNextBoard();
}

// A board is announced with what its parameters and its version say. When its version or its
// series count changes, its parameters are read again in the next round and it is announced anew.
void BusPoller::nameOrRenew(uint8_t address, const ReadCycleJob& cycle) {
    const Announced now{cycle.snapshot().version(), cellsummary::seriesCellCount(session.image().bytes())};
    if (named.contains(address)) {
        if (announced[address] != now)
            named.remove(address);
        return;
    }
    QString error;
    if (bridge.identify(boardAt(address), session.image().range(0, protocol::EEPROM_SIZE), now.version,
                        &error)) {
        named.insert(address);
        announced[address] = now;
    } else if (!error.isEmpty()) {
        qWarning().noquote() << error;
    }
}

QJsonObject BusPoller::stateWithHealth(uint8_t address, const ReadCycleJob& cycle,
                                       const QByteArray& imageBytes) {
    const auto* image = reinterpret_cast<const uint8_t*>(imageBytes.constData());
    const QString id = bridge.boardId(boardAt(address));
    if (healthOf[address] != id) {
        health.erase(address);
        healthOf[address] = id;
    }
    packhealth::PackHealth& pack = health[address];
    pack.add(packhealth::liveReading(cycle.snapshot(), image, clock.elapsed()));
    QJsonObject state = cycle.snapshot().toJson(image);
    state.insert(QStringLiteral("health"), packhealth::reportJson(pack.report()));
    state.insert(QStringLiteral("protection"),
                 problemtext::toJson(cycle.snapshot().packState(), cycle.snapshot().cellVoltages(),
                                     cellsummary::shownCellCount(cellsummary::seriesCellCount(image))));
    return state;
}

// No board of the line can be reached until the port is back, and the boards behind it then may
// be others.
void BusPoller::onPortLost() {
    named.clear();
    for (uint8_t address : port.addresses)
        bridge.reportFailure(boardAt(address));
}
