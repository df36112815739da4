#pragma once

#include "session/read_cycle_job.h"

#include <QObject>
#include <QVector>
#include <memory>

class BoardSession;

// A board that answered a bus scan.
struct FoundBoard {
    uint8_t address = 0;
    QString version;
    BoardIdentity identity;
};

// Every address of the bus, 0x16 to 0x1E, asked once in turn on a session whose port is open; the
// session's address is left at the last one asked.
class BusScan : public QObject {
    Q_OBJECT
public:
    explicit BusScan(BoardSession& session, QObject* parent = nullptr);

    void start();
    const QVector<FoundBoard>& boards() const { return found; }
    // The addresses that sent only damaged answers: a board may be there, on another baud rate
    // or behind a bad line.
    const QVector<uint8_t>& addressesWithOnlyDamagedAnswers() const { return damagedOnly; }

signals:
    // The scan is over: every address was asked, or the port went away (`result` says which).
    void finished(const JobResult& result);

private:
    void probe(int address);
    void afterProbe(int address, const JobResult& result);

    BoardSession& session;
    std::unique_ptr<ProbeJob> job;
    QVector<FoundBoard> found;
    QVector<uint8_t> damagedOnly;
    int damagedBeforeProbe = 0;
};
