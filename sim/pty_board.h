#pragma once

#include "sim/board_end.h"
#include "sim/outgoing_line.h"

#include <QObject>
#include <QString>
#include <QStringList>

class QSocketNotifier;

// The simulated board on a pseudo-terminal: the other end opens portName() like a serial port.
// Requests read from the master side go to the model; its replies go back with the faults of the
// plan applied. The board keeps a descriptor of the slave side open itself, so the other end may
// close and re-open the port without the master side reporting a hang-up.
class PtyBoard : public QObject {
    Q_OBJECT
public:
    explicit PtyBoard(uint32_t seed = 1, QObject* parent = nullptr);
    ~PtyBoard() override;

    bool open(QString* error = nullptr);
    // Closes the board's end of the terminal: the other end sees a hang-up.
    void hangUp();
    bool isOpen() const { return masterFd >= 0; }
    QString portName() const { return slavePath; }

    BoardModel& model() { return end.model(); }
    void addFault(const FaultRule& rule) { end.addFault(rule); }
    void setPaced(bool on) { line.setPaced(on); }
    int requestCount() const { return end.requestCount(); }

signals:
    // One valid request addressed to the board and the reply the model gave before faults.
    void served(int requestNumber, const QByteArray& request, const QByteArray& reply,
                const QStringList& faults);
    void hungUpEvent();
    // A reply held back past the host's reply timer, and every reply queued behind it, is out.
    void lateRepliesSent();

private:
    bool openTerminal(QString* error);
    void readRequests();
    void serve(const BoardEnd::Answer& answer);
    void closeDescriptors();

    BoardEnd end;
    OutgoingLine line;
    QSocketNotifier* readable = nullptr;
    int masterFd = -1;
    int slaveFd = -1;
    QString slavePath;
    bool lateReplyOnTheLine = false;
};
