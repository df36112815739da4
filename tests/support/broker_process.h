#pragma once

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QTest>
#include <arpa/inet.h>
#include <csignal>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <unistd.h>

// Debian's mosquitto broker on a free port of 127.0.0.1, with a configuration file of its own in
// the test's folder: anonymous clients, nothing kept on disk, so after a restart the broker holds
// only what was published again. Started again, it listens on the same port.
class BrokerProcess {
public:
    static constexpr int START_MS = 15000;

    explicit BrokerProcess(const QString& folder) : configPath(folder + QStringLiteral("/mosquitto.conf")) {
        process.setProcessChannelMode(QProcess::MergedChannels);
    }
    ~BrokerProcess() {
        stop();
        if (portLock >= 0)
            ::close(portLock);
    }
    BrokerProcess(const BrokerProcess&) = delete;
    BrokerProcess& operator=(const BrokerProcess&) = delete;

    // A port no one listens on now, the one the broker will take. Tests run side by side: the port
    // stays this broker's while it is stopped, so that no other test's broker takes it meanwhile
    // and a client that waits for this broker to come back meets another.
    int port() {
        while (chosenPort == 0) {
            const int candidate = freePort();
            if (reserve(candidate))
                chosenPort = candidate;
        }
        return chosenPort;
    }

    // Starts the broker and waits until it says it is running, which it does once it listens. With
    // a password file (made by mosquitto_passwd) only the clients it names get in.
    bool start(const QString& passwordFile = QString()) {
        const QString access =
            passwordFile.isEmpty()
                ? QStringLiteral("allow_anonymous true\n")
                : QStringLiteral("allow_anonymous false\npassword_file %1\n").arg(passwordFile);
        return launch(access);
    }

    // Starts the broker with TLS on its port, presenting this certificate.
    bool startWithTls(const QString& certificate, const QString& key) {
        return launch(
            QStringLiteral("allow_anonymous true\ncertfile %1\nkeyfile %2\n").arg(certificate, key));
    }

    // At once, as a broker that goes away: one stopping gracefully still takes connections in its
    // last round, which the clients would count as the broker back and gone again.
    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        ::kill(static_cast<pid_t>(process.processId()), SIGKILL);
        process.waitForFinished(START_MS);
    }

    // Everything the broker has said since it was last started.
    const QByteArray& log() {
        output += process.readAll();
        return output;
    }

private:
    bool launch(const QString& listenerSettings) {
        QFile config(configPath);
        if (!config.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        // Started by root, the broker would become the user mosquitto, who cannot read the test's
        // folder.
        const QString user = ::geteuid() == 0 ? QStringLiteral("user root\n") : QString();
        config.write(QStringLiteral("listener %1 127.0.0.1\n%2%3persistence false\nlog_dest stderr\n")
                         .arg(port())
                         .arg(listenerSettings, user)
                         .toUtf8());
        config.close();
        output.clear();
        process.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), configPath});
        if (!process.waitForStarted(START_MS))
            return false;
        while (!output.contains("running") && process.state() == QProcess::Running &&
               process.waitForReadyRead(START_MS))
            output += process.readAll();
        return output.contains("running");
    }

    // Every broker of the tests holds a lock on its port's file as long as it lives.
    bool reserve(int candidate) {
        const QString folder = QDir::temp().filePath(QStringLiteral("kelvane-test-broker-ports"));
        QDir().mkpath(folder);
        const QByteArray path = QDir(folder).filePath(QString::number(candidate)).toLocal8Bit();
        const int fd = ::open(path.constData(), O_CREAT | O_RDWR | O_CLOEXEC, 0600);
        if (fd < 0)
            return true; // with nowhere to keep the locks, the port is taken as it is
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
            ::close(fd);
            return false;
        }
        portLock = fd;
        return true;
    }

    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        ::bind(fd, reinterpret_cast<sockaddr*>(&address), size);
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
        ::close(fd);
        return ntohs(address.sin_port);
    }

    const QString configPath;
    QProcess process;
    QByteArray output;
    int chosenPort = 0;
    int portLock = -1;
};

// mosquitto_sub on every topic, printing "topic payload" per message; what it prints is read as
// the event loop turns.
class TopicWatcher {
public:
    explicit TopicWatcher(int port) {
        process.start(QStringLiteral("mosquitto_sub"),
                      {"-v", "-t", "#", "-h", "127.0.0.1", "-p", QString::number(port)});
    }
    ~TopicWatcher() {
        process.kill();
        process.waitForFinished();
    }
    TopicWatcher(const TopicWatcher&) = delete;
    TopicWatcher& operator=(const TopicWatcher&) = delete;

    bool saw(const QString& line) { return seen().contains(line); }
    // Every line printed so far, oldest first.
    const QStringList& seen() {
        while (process.canReadLine())
            lines << QString::fromUtf8(process.readLine()).chopped(1);
        return lines;
    }

private:
    QProcess process;
    QStringList lines;
};

// Waits, with the event loop turning, until the watcher has printed the line.
#define KELVANE_WAIT_FOR_LINE(watcher, line)                                                                 \
    QTRY_VERIFY2_WITH_TIMEOUT(                                                                               \
        (watcher).saw(line), qPrintable((line) + " not among: " + (watcher).seen().join(QLatin1Char('\n'))), \
        30000)
