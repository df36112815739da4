#pragma once

#include <QProcess>
#include <QString>

// The simulated board of the demo: kelvane-board-sim from the executable's folder, run as a child
// process on a pseudo-terminal. It ends with the program, also when the program is killed.
class DemoBoard {
public:
    static constexpr int START_TIMEOUT_MS = 10000;
    static constexpr int STOP_TIMEOUT_MS = 3000;

    DemoBoard();
    ~DemoBoard();
    DemoBoard(const DemoBoard&) = delete;
    DemoBoard& operator=(const DemoBoard&) = delete;

    static QString simulatorPath();

    // Starts the simulator and returns the terminal path it serves; empty, with *error set, on failure.
    QString start(QString* error);
    qint64 processId() const { return process.processId(); }

private:
    // A child that receives SIGTERM when this process ends.
    class BoundProcess : public QProcess {
    protected:
        void setupChildProcess() override;

    private:
        const qint64 ownerPid;

    public:
        BoundProcess();
    };

    void stop();

    BoundProcess process;
};
