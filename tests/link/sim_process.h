#pragma once

#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

// Runs kelvane-board-sim for the length of a test: start() waits for the pseudo-terminal path the
// simulator prints on its first line; the destructor ends it with SIGTERM.
class SimProcess {
public:
    explicit SimProcess(const QStringList& arguments = {}) : arguments(arguments) {}
    ~SimProcess() { stop(); }
    SimProcess(const SimProcess&) = delete;
    SimProcess& operator=(const SimProcess&) = delete;

    static QString binDir() { return qEnvironmentVariable("KELVANE_BIN_DIR"); }
    static QString executable() { return binDir() + QStringLiteral("/kelvane-board-sim"); }
    static bool isAvailable() { return QFileInfo(executable()).isExecutable(); }

    bool start(int timeoutMs = 15000) {
        process.start(executable(), arguments);
        if (!process.waitForStarted(timeoutMs)) {
            failure = process.errorString();
            return false;
        }
        while (!process.canReadLine()) {
            if (!process.waitForReadyRead(timeoutMs)) {
                failure = QStringLiteral("the simulator printed no port path");
                return false;
            }
        }
        path = QString::fromLocal8Bit(process.readLine()).trimmed();
        return !path.isEmpty();
    }

    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(5000)) {
            process.kill();
            process.waitForFinished(5000);
        }
    }

    // Waits until the simulator has written a line holding text on stderr (with --verbose).
    bool waitForLine(const QString& text, int timeoutMs = 15000) {
        process.setReadChannel(QProcess::StandardError);
        QElapsedTimer clock;
        clock.start();
        while (!errors.contains(text)) {
            const int left = timeoutMs - static_cast<int>(clock.elapsed());
            if (left <= 0 || !process.waitForReadyRead(left))
                break;
            errors += QString::fromLocal8Bit(process.readAllStandardError());
        }
        process.setReadChannel(QProcess::StandardOutput);
        return errors.contains(text);
    }

    QString portPath() const { return path; }
    QString error() const { return failure; }
    bool isRunning() const { return process.state() == QProcess::Running; }

private:
    QStringList arguments;
    QProcess process;
    QString path;
    QString failure;
    QString errors;
};
