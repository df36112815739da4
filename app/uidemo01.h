#pragma once

#include "app/language_switch.h"
#include "app/window_maximiser.h"
#include "calibration/calibration_plan.h"
#include "monitor/cell_summary.h"
#include "monitor/live_data.h"
#include "monitor/op_mode.h"
#include "monitor/record_cells.h"
#include "params/parameter_backup.h"
#include "session/port_choice.h"
#include "upgrade/transfer_steps.h"

#include <QDialog>
#include <QVector>
#include <functional>

namespace Ui {
class UIDemo01;
}

class BatteryPageView;
class BoardJob;
class BoardSession;
class OperationStatus;
class ParameterWriteJob;
class SupportSnapshotJob;
class CalibrationPageView;
class HealthTracker;
class HistoryJournal;
class HistoryPageView;
class HistoryRecordModel;
class ParameterPageView;
class QComboBox;
class QLineEdit;
class QTimer;
class UpgradePageView;
struct JobResult;
struct Reply;
struct RSP_READ_EEPROM_DATA;

// The program's only main window: a frameless dialog with its own title bar (logo, five page
// buttons, settings, minimise, maximise and close), the stack of five pages and the status row.
// It owns the board session (its port, the image of the board's parameters and its live values)
// and what it shows of the work on the board, and holds the board address; the pages work on the
// public members below, and every operation on the board runs as a job of the session.
class UIDemo01 : public QDialog {
    Q_OBJECT
public:
    static constexpr int CLOCK_PERIOD_MS = 1000;
    static constexpr int PAGE_BATTERY = 0;
    static constexpr int PAGE_PARAMETERS = 1;

    explicit UIDemo01(QWidget* parent = nullptr);
    ~UIDemo01() override;

    Ui::UIDemo01* ui;
    BoardSession* session;
    // What the status row and page 1 show of the work on the board; the poll timer and the
    // operation mode are its own.
    OperationStatus* operation;
    QTimer* pollTimer;
    int& opMode;
    int batteryAddress = protocol::DEFAULT_ADDRESS;

    // Page 1 and page 5; the history record behind page 5's table (one row per read cycle).
    BatteryPageView* batteryPage = nullptr;
    HistoryPageView* historyPage = nullptr;
    HistoryRecordModel* records = nullptr;

    // Live values that later steps need: the cell table, the calibration pages, the switches.
    livedata::CellVoltages cellVoltage{};
    livedata::Temperatures temperature{};
    int32_t lastCurrent = 0; // the last pack current, mA
    uint8_t switchFlags = 0; // host copy of the EEPROM's switch byte

    // 0 when the user chose to go on, 1 otherwise.
    int confirmOperation();

    // Read cycles, single and cyclic.
    void readAll();
    void readOnce();
    // Stops the read cycle and any batch in progress.
    void stopReading();
    void setControlsEnabled(bool on);
    // Writes into the newest history row (column counted from 1).
    void setRecordCell(int column, const QString& text);

    // Replies of the board, routed by command code; each page shows what the session decoded.
    void dispatchReply(const Reply& reply);
    void showVol1_12();
    void showVol13_24();
    void showVol25_32();
    void showZhIc(bool quiet);
    void showVersion();
    void showCurrentBa();
    void showCapacitor();
    // The link gave up on a batch: every live display goes to zero, the history stays.
    void onOpFail();

    // The switches of page 1.
    void showSwitchState();
    void toggleSwitchBit(int bit);
    void showSwitchReply(recordcells::Switch which);
    void onImageSwitchToggled(recordcells::Switch which, bool on);

    // Shows a 512-byte image on the pages that display EEPROM values.
    void ShowParameters(const uint8_t* image, bool quiet);
    void OnBatchFinished(RSP_READ_EEPROM_DATA* pBuf);

    // The history's trend values and its journal on disk (the rows of completed read cycles).
    HistoryJournal* journal = nullptr;
    void recordPackTrend(const livedata::PackState& state);
    void recordCellTrend(const cellsummary::Summary& summary, int cellCount);
    void startHistoryJournal();
    void journalCompletedRows();
    void onJournalFailed(const QString& path, const QString& reason);
    // The pack's health on the history page, from the same completed rows as the journal, on the
    // clock of this run's journal.
    HealthTracker* health = nullptr;
    void startHealthTracking();
    void trackCompletedRows();

    static constexpr int PAGE_CALIBRATION = 2;
    // Page 3: each calibration writes the channel's new coefficient and reads the board once.
    CalibrationPageView* calibrationPage = nullptr;
    void calibrateCellVoltage(int cell);
    void calibrateTemperature(int sensor);
    void calibrateCurrent();
    void ClearCurrentOffset();

    // Page 2, the board's parameters: reading and writing them, the template and the files.
    ParameterPageView* parameterPage = nullptr;
    void ReadAllParameters();
    // Refused until every byte of the image is known, from a complete read, an import or the
    // template; the board's blocks are read and saved first, and every block is read back after.
    void WriteAllParameters();
    void WriteOneParameter(QLineEdit* edit);
    void WriteChoiceParameter(QComboBox* box);
    void WriteProductionDate();
    void LoadDefaultTemplate();
    void ExportParameters();
    void ImportParameters();

    // Page 4: the firmware transfer the board leads, the frame console and the traffic log.
    UpgradePageView* upgradePage = nullptr;
    QByteArray firmwareData;
    uint32_t firmwareSize = 0;
    uint16_t firmwarePackets = 0;
    void selectFirmware();
    void startUpgrade();
    void onOtaTotalReply();
    void onOtaDataReply();
    void sendConsoleBytes();
    void logSentFrame(const QByteArray& ba);
    void logReceivedBytes(const QByteArray& bytes);
    void AskAccessCode();

    bool isMaximised() const { return maximiser.isMaximised(); }
    bool isEnglish() const { return language.isEnglish(); }
    // Opens the simulated board's port with the stored port parameters and shows its path.
    void openDemoPort(const QString& portPath);
    // Asks for a file name, reads the board for a support snapshot and writes it there with the
    // connection settings and the end of log.txt.
    void saveSupportSnapshot();

public slots:
    void openPortSettings();
    void switchLanguage();
    void showAbout();
    void onComChanged();
    void onPortLost(const QString& portName);
    void onPortReopened(const QString& portName);
    void startCyclicRead();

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
    void placePageViews();
    void placeUpgradePage();
    bool confirmUpgrade(const QString& path, const firmware::Image& image);
    void reportUpgrade(const firmware::Step& last, const JobResult& result);
    // Starts the job, which the window owns until it has ended; then `ended` gets its result, from
    // the event loop, once the link is done with the exchange. A job the session is too busy to
    // take is dropped.
    void runJob(BoardJob* job, const std::function<void(const JobResult&)>& ended = {});
    void connectMonitor();
    void showLogo();
    void applyMenuGlyphs();
    void runPortSettingsDialog();
    void showPortName();
    void applyReadOnly();
    void logStoredSettingsOutOfRange();
    void showBuildVersion();
    void showClock();
    void showProgress(int maximum, int value, const QString& text);
    void writeRecordCells(const recordcells::RecordCells& cells);
    void showCells(const livedata::CellBlock& block, bool resizeLabels);
    void showOnCalibrationPage(const QString& labelName, const QString& text, bool resize = false);
    void connectCalibration();
    void calibrate(const calibration::Request& request, bool readAfter = true);

    void connectParameterPage();
    parameterbackup::Outcome backUpBoardImage(const uint8_t* board);
    void reportWrite(const ParameterWriteJob& job, const JobResult& result);
    void writeParameterField(const QString& widgetName);
    void loadParameterFile(const QString& path, const QString& refusal);
    void writeSupportSnapshot(const SupportSnapshotJob& job, const JobResult& result, const QString& path);

    firmware::Image firmwareImage;
    bool resumeCyclicRead = false;
    int journaledRows = 0;
    int trackedRows = 0;

    WindowMaximiser maximiser;
    LanguageSwitch language;
};
