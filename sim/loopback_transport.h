#pragma once

#include "link/transport.h"
#include "sim/board_end.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QTimer>

// A line to the simulated board in the same process, for tests that need a board but no
// terminal. What is written goes to the board model at once; its replies come back later, from
// the event loop, as bytes to read, with the faults of the plan applied (a delay by a timer).
class LoopbackTransport : public Transport {
    Q_OBJECT
public:
    explicit LoopbackTransport(uint32_t seed = 1);

    BoardModel& model() { return end.model(); }
    void addFault(const FaultRule& rule) { end.addFault(rule); }
    int requestCount() const { return end.requestCount(); }
    // The board's end goes away: the line is closed and lost() follows from the event loop.
    void hangUp();

    bool isOpen() const override { return opened; }
    QString name() const override { return label; }
    void write(const QByteArray& bytes) override;
    QByteArray readAll() override;
    int clearInput() override;
    qint32 baudRate() const override { return baud; }
    QString errorString() const override { return error; }

signals:
    // One valid request addressed to the board and the reply the model gave before faults.
    void served(int requestNumber, const QByteArray& request, const QByteArray& reply,
                const QStringList& faults);

protected:
    bool openLine(const QString& name, const SerialParameters& parameters) override;
    void closeLine() override;

private:
    void sendBack(const QList<Transmission>& writes);
    void deliverNext();

    BoardEnd end;
    QList<Transmission> onTheLine; // written by the board, not yet arrived
    QTimer delivery;
    QByteArray received;
    QString label;
    qint32 baud = SerialParameters().baudRate;
    QString error;
    bool opened = false;
};
