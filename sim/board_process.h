#pragma once

#include <QProcess>
#include <QString>
#include <QStringList>

// kelvane-board-sim run as a child process, for the demo, the tests and the benchmarks: start()
// waits for the pseudo-terminal path it prints first; it is stopped with SIGTERM when this object
// goes, and ends with this process even when that is killed. What it writes on stderr is kept.
class BoardProcess {
public:
    static constexpr int START_TIMEOUT_MS = 15000;
    static constexpr int STOP_TIMEOUT_MS = 5000;

    explicit BoardProcess(const QStringList& arguments = {});
    ~BoardProcess();
    BoardProcess(const BoardProcess&) = delete;
    BoardProcess& operator=(const BoardProcess&) = delete;

    // KELVANE_BIN_DIR when set (the tests), else the folder of this executable.
    static QString binDir();
    static QString program() { return binDir() + QStringLiteral("/kelvane-board-sim"); }
    static bool isAvailable();

    bool start();
    void stop();
    // Waits until the simulator has written a line holding text on stderr (it does with --verbose).
    bool waitForLine(const QString& text, int timeoutMs = START_TIMEOUT_MS);
    // Everything it has written on stderr so far.
    QString errorOutput();

    QString portPath() const { return path; }
    QString error() const { return failure; }
    bool isRunning() const { return process.state() == QProcess::Running; }
    qint64 processId() const { return process.processId(); }
    // The process itself, for a test that signals it.
    QProcess& child() { return process; }

private:
    // A child that receives SIGTERM when this process ends.
    class BoundProcess : public QProcess {
    public:
        BoundProcess();

    protected:
        void setupChildProcess() override;

    private:
        const qint64 ownerPid;
    };

    BoundProcess process;
    QStringList arguments;
    QString path;
    QString failure;
    QString errors;
};
