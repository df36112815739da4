#pragma once

#include "link/connection_settings.h"

#include <QDialog>

namespace Ui {
class SPDialog;
}

class QComboBox;
class QSerialPortInfo;
class SerialPortManager;

// The connection settings dialog: port, baud rate, data bits, parity, stop bits, poll interval
// and board address, loaded from and saved to the settings store; it also opens and closes the port.
class SPDialog : public QDialog {
    Q_OBJECT
public:
    SPDialog(QWidget* parent, SerialPortManager* manager);
    ~SPDialog() override;

    // The settings as the dialog shows them.
    ConnectionSettings shownSettings() const;

    Ui::SPDialog* ui;

signals:
    void comChanged();

public slots:
    void SaveComConfig();

private:
    void fillPortList();
    QString portToolTip(const QSerialPortInfo& port) const;
    void showStored(const ConnectionSettings& stored);
    void showOpenState();
    void showToast(const QString& text);
    void onSave();
    void onOpenOrClose();
    // A port that would not open because of its rights or another program is explained in a warning.
    void explainOpenFailure();

    SerialPortManager* const manager;
};
