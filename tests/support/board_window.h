#pragma once

#include "app/uidemo01.h"
#include "link/connection_settings.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "session/board_session.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QSignalSpy>
#include <memory>

// How long one batch of requests may take on a slow or faulty line.
constexpr int BATCH_TIMEOUT_MS = 20000;

// The window as the program opens it, once the settings name portName as the port to open and
// pollSeconds as the poll interval (0: none stored).
inline std::unique_ptr<UIDemo01> windowOnPort(const QString& portName, int pollSeconds = 0) {
    ConnectionSettings settings;
    settings.portName = portName;
    settings.interval = pollSeconds;
    settings.save();
    return std::make_unique<UIDemo01>();
}

// The same window with the port opened, as the connection settings' "打开串口" opens it.
inline std::unique_ptr<UIDemo01> windowOnOpenPort(const QString& portName, int pollSeconds = 0) {
    std::unique_ptr<UIDemo01> window = windowOnPort(portName, pollSeconds);
    window->session->openStored();
    return window;
}

// Does what starts the work, then waits until the link has drained `batches` batches; false when
// one of them does not drain within BATCH_TIMEOUT_MS.
template <typename Start> bool waitForBatches(UIDemo01& window, int batches, Start start) {
    QSignalSpy drained(&window.session->link(), &SerialPortManager::ReadEepromEvent);
    start();
    while (drained.count() < batches) {
        if (!drained.wait(BATCH_TIMEOUT_MS))
            return false;
    }
    return true;
}

inline bool clickAndWaitForBatches(UIDemo01& window, QAbstractButton* button, int batches = 1) {
    return waitForBatches(window, batches, [button] { button->click(); });
}

// "单次读取" and the read cycle it starts, to its end.
inline bool singleRead(UIDemo01& window) {
    return clickAndWaitForBatches(window, window.batteryPage->findChild<QPushButton*>("pushButton_12"));
}
