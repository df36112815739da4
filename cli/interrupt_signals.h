#pragma once

#include <QObject>

class QSocketNotifier;

// SIGINT and SIGTERM, turned into a signal that the event loop delivers. One instance at a time;
// while it lives the two no longer end the process.
class InterruptSignals : public QObject {
    Q_OBJECT
public:
    InterruptSignals();
    ~InterruptSignals() override;
    InterruptSignals(const InterruptSignals&) = delete;
    InterruptSignals& operator=(const InterruptSignals&) = delete;

    // False when the handlers could not be installed.
    bool isWatching() const { return notifier != nullptr; }

signals:
    void interrupted();

private:
    void drain();

    QSocketNotifier* notifier = nullptr;
};
