#pragma once

#include "upgrade/traffic_log.h"

#include <QTime>
#include <QWidget>
#include <memory>

namespace Ui {
class UpgradePage;
}

// Page 4: the firmware file and the start button above, the frame console and the traffic log
// below. The log is enabled exactly while "显示记录" is hidden; once unlocked it stays so. The view
// keeps the most recent trafficlog::MAX_LINES lines.
class UpgradePageView : public QWidget {
    Q_OBJECT
public:
    explicit UpgradePageView(QWidget* parent = nullptr);
    ~UpgradePageView() override;

    QString firmwarePath() const;
    void setFirmwarePath(const QString& path);
    QString consoleDigits() const;

    bool isLogEnabled() const;
    void enableLog();
    // Appends the line of bytes sent or received at `time` when the log is enabled; nothing
    // otherwise.
    void logTraffic(trafficlog::Direction direction, const QByteArray& bytes,
                    const QTime& time = QTime::currentTime());

signals:
    void selectFirmwareClicked();
    void startUpgradeClicked();
    void sendClicked();
    void showLogClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    const std::unique_ptr<Ui::UpgradePage> ui;
};
