#pragma once

#include "session/port_choice.h"

#include <QDialog>

namespace Ui {
class SPDialog;
}

class BoardSession;
class BusScan;
class QComboBox;
class QSerialPortInfo;
struct FoundBoard;

// The connection settings dialog: port, baud rate, data bits, parity, stop bits, poll interval
// and board address, loaded from and saved to the settings store; it also opens and closes the port
// and scans the chosen port's bus for boards, marking the addresses that answered.
class SPDialog : public QDialog {
    Q_OBJECT
public:
    SPDialog(QWidget* parent, BoardSession& session);
    // A scan still running ends, and the window's port is as it was before the scan.
    ~SPDialog() override;

    // The settings as the dialog shows them.
    ConnectionSettings shownSettings() const;

    Ui::SPDialog* ui;

signals:
    void comChanged();

public slots:
    void SaveComConfig();
    // However the dialog ends (cancel, its close button, Escape), a scan that runs ends with it.
    void done(int result) override;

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
    // Asks every address on the port as shown; the window's session lends the port meanwhile.
    void scanBus();
    // Why the port as shown cannot be scanned before anything is tried: none chosen, or no such
    // device. Empty when it can.
    QString scanRefusal(const QString& portName) const;
    // Ends a scan that runs, and gives the window's session its port back as it was before the scan.
    // Saving, opening or closing the port and the dialog's end all end the scan first.
    void endScan();
    void markAnswered(const QVector<FoundBoard>& boards);

    BoardSession& session;
    BoardSession* scanSession = nullptr;
    BusScan* scan = nullptr;
    bool windowPortLent = false;
};
