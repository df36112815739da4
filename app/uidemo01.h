#pragma once

#include "app/language_switch.h"
#include "app/op_mode.h"
#include "app/window_maximiser.h"
#include "link/protocol.h"

#include <QDialog>

namespace Ui {
class UIDemo01;
}

class QTimer;
class SerialPortManager;

// The program's only main window: a frameless dialog with its own title bar (logo, five page
// buttons, settings, minimise, maximise and close), the stack of five pages and the status row.
// It owns the link manager and the poll timer and holds the board address; the pages work on the
// public members below.
class UIDemo01 : public QDialog {
    Q_OBJECT
public:
    static constexpr int CLOCK_PERIOD_MS = 1000;
    static constexpr int PAGE_BATTERY = 0;
    static constexpr int PAGE_PARAMETERS = 1;

    explicit UIDemo01(QWidget* parent = nullptr);
    ~UIDemo01() override;

    Ui::UIDemo01* ui;
    SerialPortManager* manager = nullptr;
    QTimer* pollTimer = nullptr;
    int batteryAddress = protocol::DEFAULT_ADDRESS;
    int opMode = MODE_SINGLE_READ;

    // 0 when the user chose to go on, 1 otherwise.
    int confirmOperation();
    // Stops the read cycle and any batch in progress.
    void stopReading();

    bool isMaximised() const { return maximiser.isMaximised(); }
    bool isEnglish() const { return language.isEnglish(); }

public slots:
    void openPortSettings();
    void switchLanguage();
    void showAbout();
    void receiveBytes();
    void onComChanged();
    void onPortLost(const QString& portName);

private slots:
    void initForm();
    void buttonClick();
    void on_btnMenu_Min_clicked();
    void on_btnMenu_Max_clicked();
    void on_btnMenu_Close_clicked();
    void on_btnMenu_Set_clicked();

protected:
    void changeEvent(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void showLogo();
    void applyMenuGlyphs();
    void showPortName();
    void showVersion();
    void showClock();

    WindowMaximiser maximiser;
    LanguageSwitch language;
};
