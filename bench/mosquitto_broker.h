#pragma once

#include <QFile>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <arpa/inet.h>
#include <csignal>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

// Debian's mosquitto broker for a benchmark: a free port of 127.0.0.1, anonymous clients, nothing
// kept on disk, its configuration in a scratch folder. Stopped when this object goes.
class MosquittoBroker {
public:
    static constexpr int START_MS = 15000;

    MosquittoBroker() { process.setProcessChannelMode(QProcess::MergedChannels); }
    ~MosquittoBroker() { stop(); }
    MosquittoBroker(const MosquittoBroker&) = delete;
    MosquittoBroker& operator=(const MosquittoBroker&) = delete;

    // Waits until the broker says it is running, which it does once it listens.
    bool start() {
        listenPort = freePort();
        const QString configPath = folder.filePath(QStringLiteral("mosquitto.conf"));
        QFile config(configPath);
        if (!folder.isValid() || listenPort == 0 || !config.open(QIODevice::WriteOnly))
            return false;
        // Started by root, the broker would become the user mosquitto, who cannot read the folder.
        const char* user = ::geteuid() == 0 ? "user root\n" : "";
        config.write(QStringLiteral("listener %1 127.0.0.1\nallow_anonymous true\npersistence false\n"
                                    "log_dest stderr\n%2")
                         .arg(listenPort)
                         .arg(QLatin1String(user))
                         .toUtf8());
        config.close();
        process.start(QStringLiteral("/usr/sbin/mosquitto"), {QStringLiteral("-c"), configPath});
        QByteArray output;
        while (!output.contains("running") && process.waitForReadyRead(START_MS))
            output += process.readAll();
        return output.contains("running");
    }

    void stop() {
        if (process.state() == QProcess::NotRunning)
            return;
        process.terminate();
        if (!process.waitForFinished(START_MS))
            process.kill();
        process.waitForFinished(START_MS);
    }

    int port() const { return listenPort; }

private:
    static int freePort() {
        const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t size = sizeof address;
        const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), size) == 0 &&
                           ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size) == 0;
        ::close(fd);
        return bound ? ntohs(address.sin_port) : 0;
    }

    QTemporaryDir folder;
    QProcess process;
    int listenPort = 0;
};
