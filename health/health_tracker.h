#pragma once

#include "health/history_rows.h"
#include "health/pack_health.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>

// The pack's health as the window computes it: from the history's rows as their read cycles
// complete, the same texts its journal gets, on the clock of the journal that began at `started`.
// So `kelvane-cli health` on that journal finds the same figures.
class HealthTracker : public QObject {
    Q_OBJECT
public:
    explicit HealthTracker(const QDateTime& started, QObject* parent = nullptr);

    void addRow(const QStringList& texts);
    packhealth::HealthReport report() const { return health.report(); }

signals:
    void changed();

private:
    packhealth::PackHealth health;
    packhealth::HistoryRowFeed feed{health};
};
