#pragma once

#include "sim/board_end.h"
#include "sim/outgoing_line.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class QSocketNotifier;

// The simulated board on a pseudo-terminal: the other end opens portName() like a serial port.
// Requests read from the master side go to every board on the line, one at the default address
// unless serveAddresses() says otherwise; each board answers those addressed to it, and its
// replies go back with the faults of its plan applied. The board keeps a descriptor of the slave side open
// itself, so the other end may close and re-open the port without the master side reporting a hang-up.
class PtyBoard : public QObject {
    Q_OBJECT
public:
    explicit PtyBoard(uint32_t seed = 1, QObject* parent = nullptr);
    ~PtyBoard() override;

    // One board per address from now on, before faults are added and the terminal is opened. A
    // single board is the board of the seed as it is; several are each given a pack and
    // parameters of their own (sim/bus_board.h).
    void serveAddresses(const QList<uint8_t>& addresses);

    bool open(QString* error = nullptr);
    // Closes the board's end of the terminal: the other end sees a hang-up.
    void hangUp();
    bool isOpen() const { return masterFd >= 0; }
    QString portName() const { return slavePath; }

    int boardCount() const { return static_cast<int>(ends.size()); }
    BoardModel& model(int board = 0) { return ends.at(static_cast<size_t>(board))->model(); }
    // Every board commits the faults of the rule on its own replies.
    void addFault(const FaultRule& rule);
    void setPaced(bool on) { line.setPaced(on); }
    // Requests answered by all boards together.
    int requestCount() const;

signals:
    // One valid request addressed to a board and the reply its model gave before faults.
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

    const uint32_t seed;
    std::vector<std::unique_ptr<BoardEnd>> ends;
    OutgoingLine line;
    QSocketNotifier* readable = nullptr;
    int masterFd = -1;
    int slaveFd = -1;
    QString slavePath;
    bool lateReplyOnTheLine = false;
};
