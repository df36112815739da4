#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

class SerialPortManager;

// After the link loses its port (adapter unplugged, board powered off), tries to open the same
// port again once a second, without a word until it succeeds: one log line when it starts, one
// when the port is back.
class PortReconnector : public QObject {
    Q_OBJECT
public:
    static constexpr int RETRY_MS = 1000;

    explicit PortReconnector(SerialPortManager& link, QObject* parent = nullptr);

    void start(const QString& portName);
    void stop();
    bool isTrying() const { return retryTimer.isActive(); }

signals:
    void reopened(const QString& portName);

private:
    void attempt();

    SerialPortManager& link;
    QTimer retryTimer;
    QString portName;
};
