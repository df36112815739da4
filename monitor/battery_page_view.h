#pragma once

#include "monitor/cell_summary.h"
#include "monitor/live_data.h"
#include "monitor/record_cells.h"

#include <QWidget>
#include <memory>

class ImageSwitch;
class QAbstractButton;

namespace Ui {
class BatteryPage;
}

// Page 1, the live view of the pack: puts decoded values on its widgets and reports the clicks
// of its buttons and switches. It keeps no state of its own apart from what its widgets show.
class BatteryPageView : public QWidget {
    Q_OBJECT
public:
    explicit BatteryPageView(QWidget* parent = nullptr);
    ~BatteryPageView() override;

    // "单次读取", for those that read as the user would.
    QAbstractButton* singleReadButton() const;

    void showCellSummary(const cellsummary::Summary& summary);
    // Replaces every row of the cell table.
    void fillCellTable(const QVector<cellsummary::TableRow>& rows);
    // Temperature labels and the gauge's temperature row.
    void showTemperatures(const livedata::Temperatures& degrees);
    // Indicators, the SOC label and the gauge's needles and SOC.
    void showPackState(const livedata::PackState& state);
    void showDesignData(const livedata::DesignData& design);
    void showVersion(const QString& version);
    // The balancing start voltage and the start and stop differences of a 512-byte image.
    void showBalanceSettings(const uint8_t* eepromImage);
    // The four switch labels and buttons from the switch byte (EEPROM byte 285).
    void showSwitchState(uint8_t switchFlags);
    // Read buttons and the four switch buttons; "停止读取" stays enabled.
    void setControlsEnabled(bool on);

    // Sets the image switch without a signal and tells what it shows now.
    bool showImageSwitch(recordcells::Switch which, bool on);

signals:
    void singleReadClicked();
    void cyclicReadClicked();
    void stopReadClicked();
    // A click on the button of switch bit 0..3.
    void switchBitClicked(int bit);
    // The user toggled the heating or balancing switch; `on` is its new state.
    void imageSwitchToggled(recordcells::Switch which, bool on);

protected:
    void changeEvent(QEvent* event) override;

private:
    void connectControls();
    void retranslateCellStates();
    void flipImageSwitchStyle();
    ImageSwitch* imageSwitch(recordcells::Switch which);

    const std::unique_ptr<Ui::BatteryPage> ui;
};
