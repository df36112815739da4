/*
 * Puts decoded pack values on the page's widgets and turns clicks into signals for its owner. The
 * constructor sets up the form and the image switches first and wires the controls last. Flag
 * indicators and the switch rows are found through the object names in the flagtable and
 * switchcontrols tables, and a name that finds no widget is skipped. A language change
 * retranslates the form, flips the image switches' style and rewrites the cell table's state words
 * from the words it shows.
 */
#include "monitor/battery_page_view.h"

#include "forms/window_context.h"
#include "ui_batterypage.h"

#include "link/protocol.h"
#include "monitor/flag_table.h"
#include "monitor/switch_controls.h"
#include "monitor/value_text.h"
#include "params/eeprom_map.h"
#include "widgets/named_widget.h"

#include <QEvent>
#include <QHeaderView>

namespace {

constexpr int STATE_COLUMN = 2;

// The caller owns the new item until setItem() hands it to the table. A weight of -1 leaves the
// choice to QFont, which then uses the normal weight.
QTableWidgetItem* cellItem(const QString& text, int pointSize, const QColor& colour, bool bold = false) {
    auto* item = new QTableWidgetItem(text);
    item->setTextAlignment(Qt::AlignCenter);
    QFont font(QStringLiteral("Helvetica"), pointSize, bold ? QFont::Bold : -1);
    item->setFont(font);
    item->setForeground(colour);
    return item;
}

QColor markColour(cellsummary::Mark mark) {
    switch (mark) {
    case cellsummary::Mark::Highest:
        return QColor(0, 0, 255);
    case cellsummary::Mark::Lowest:
        return QColor(255, 0, 0);
    case cellsummary::Mark::Plain:
        break;
    }
    return QColor(0, 0, 0);
}

} // namespace

BatteryPageView::BatteryPageView(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::BatteryPage>()) {
    ui->setupUi(this);
    ui->tableWidget->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // Runs before connectControls(), so setting the initial state cannot come out as
    // imageSwitchToggled. The fixed size comes from the hint given before ButtonStyle_2 is
    // applied.
    for (ImageSwitch* image : {ui->imageSwitch1, ui->imageSwitch2}) {
        image->setChecked(false);
        image->setFixedSize(image->sizeHint());
        image->setButtonStyle(ImageSwitch::ButtonStyle_2);
    }
    connectControls();
}

// Defined here, where Ui::BatteryPage is complete; the header only declares it, and the unique_ptr
// needs the full type to delete it.
BatteryPageView::~BatteryPageView() = default;

QAbstractButton* BatteryPageView::singleReadButton() const {
    return ui->pushButton_12;
}

void BatteryPageView::connectControls() {
    connect(ui->pushButton_12, &QPushButton::clicked, this, &BatteryPageView::singleReadClicked);
    connect(ui->pushButton_13, &QPushButton::clicked, this, &BatteryPageView::cyclicReadClicked);
    connect(ui->pushButton_14, &QPushButton::clicked, this, &BatteryPageView::stopReadClicked);
    for (const switchcontrols::SwitchBit& entry : switchcontrols::switchBits()) {
        auto* button = namedwidget::find<QPushButton>(*this, QLatin1String(entry.button));
        if (!button)
            continue;
        // The bit is copied into the lambda, because entry is a reference that ends with its pass
        // of the loop.
        connect(button, &QPushButton::clicked, this, [this, bit = entry.bit] { emit switchBitClicked(bit); });
    }
    connect(ui->imageSwitch1, &ImageSwitch::checkStateChanged, this,
            [this](bool on) { emit imageSwitchToggled(recordcells::Switch::Heating, on); });
    connect(ui->imageSwitch2, &ImageSwitch::checkStateChanged, this,
            [this](bool on) { emit imageSwitchToggled(recordcells::Switch::Balancing, on); });
}

void BatteryPageView::showCellSummary(const cellsummary::Summary& summary) {
    ui->label_10->setText(valuetext::millivolts(summary.highest));
    ui->label_14->setText(valuetext::millivolts(summary.lowest));
    ui->label_18->setText(valuetext::millivolts(summary.difference()));
}

void BatteryPageView::fillCellTable(const QVector<cellsummary::TableRow>& rows) {
    QTableWidget* table = ui->tableWidget;
    table->setRowCount(0);
    table->setRowCount(rows.size());
    for (int i = 0; i < rows.size(); ++i) {
        const cellsummary::TableRow& row = rows.at(i);
        table->setItem(i, 0, cellItem(QString::number(row.number), 12, Qt::black));
        table->setItem(i, 1, cellItem(QString::number(row.millivolts), 12, markColour(row.mark)));
        table->setItem(i, STATE_COLUMN, cellItem(valuetext::onOff(row.balancing), 13, Qt::black, true));
    }
}

void BatteryPageView::showTemperatures(const livedata::Temperatures& degrees) {
    // The position is the sensor index: degrees[0] goes to label_7 and degrees[7] to label_36.
    // Raising TEMPERATURE_SENSORS needs a label added here, or the extra entries are null when the
    // loop uses them.
    QLabel* const labels[livedata::TEMPERATURE_SENSORS] = {
        ui->label_7,  ui->label_11, ui->label_15, ui->label_21,
        ui->label_24, ui->label_29, ui->label_31, ui->label_36,
    };
    for (int t = 0; t < livedata::TEMPERATURE_SENSORS; ++t)
        labels[t]->setText(valuetext::celsius(degrees[t]));
    ui->widget_4->setTemperatures(degrees.data());
}

void BatteryPageView::showPackState(const livedata::PackState& state) {
    for (const flagtable::FlagEntry& entry : flagtable::entries()) {
        if (auto* indicator = namedwidget::find<QRadioButton>(*this, QLatin1String(entry.indicator)))
            indicator->setChecked(flagtable::isSet(entry, state));
    }
    ui->label_22->setText(valuetext::percent(state.soc));
    ui->widget_4->setSoc(state.soc);
    // Dividing by 1000.0 keeps the fraction: 52345 mV reaches the gauge as 52.345.
    ui->widget_4->setVoltage(state.packMillivolts / 1000.0);
    ui->widget_4->setCurrent(state.currentMilliamps / 1000.0);
}

void BatteryPageView::showDesignData(const livedata::DesignData& design) {
    ui->label_42->setText(valuetext::date(design.manufactured));
    ui->label_34->setText(QString::number(design.cycleCount));
    ui->label_40->setText(valuetext::millivolts(design.designMillivolts));
    ui->label_6->setText(valuetext::milliampHours(design.designCapacityMah));
}

void BatteryPageView::showVersion(const QString& version) {
    ui->label_38->setText(version);
}

// The start voltage is a 16-bit value, while each difference is a single byte and so at most 255
// mV. The pointer carries no length, so the caller must pass an image that covers all three
// offsets.
void BatteryPageView::showBalanceSettings(const uint8_t* eepromImage) {
    ui->label_26->setText(
        valuetext::millivolts(protocol::readU16(eepromImage + eeprommap::BALANCE_START_VOLTAGE)));
    ui->label_148->setText(valuetext::millivolts(eepromImage[eeprommap::BALANCE_START_DIFFERENCE]));
    ui->label_149->setText(valuetext::millivolts(eepromImage[eeprommap::BALANCE_STOP_DIFFERENCE]));
}

void BatteryPageView::showSwitchState(uint8_t switchFlags) {
    for (const switchcontrols::SwitchBit& entry : switchcontrols::switchBits()) {
        if (auto* label = namedwidget::find<QLabel>(*this, QLatin1String(entry.stateLabel)))
            label->setText(switchcontrols::stateText(entry, switchFlags));
        if (auto* button = namedwidget::find<QPushButton>(*this, QLatin1String(entry.button)))
            button->setText(switchcontrols::buttonText(entry, switchFlags));
    }
}

// pushButton_14 is left out because a cyclic read runs with these buttons off and must still be
// stoppable from the page.
void BatteryPageView::setControlsEnabled(bool on) {
    for (QPushButton* button : {ui->pushButton_12, ui->pushButton_13, ui->pushButton_5, ui->pushButton_9,
                                ui->pushButton_10, ui->pushButton_11})
        button->setEnabled(on);
}

bool BatteryPageView::showImageSwitch(recordcells::Switch which, bool on) {
    ImageSwitch* image = imageSwitch(which);
    image->setChecked(on);
    return image->isChecked();
}

ImageSwitch* BatteryPageView::imageSwitch(recordcells::Switch which) {
    return which == recordcells::Switch::Heating ? ui->imageSwitch1 : ui->imageSwitch2;
}

void BatteryPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::LanguageChange)
        return;
    ui->retranslateUi(this);
    flipImageSwitchStyle();
    retranslateCellStates();
}

// The style is not derived from the language: each LanguageChange event swaps styles 2 and 3, so a
// second event brings back the first. Both switches take the style worked out from imageSwitch1,
// which keeps them alike.
void BatteryPageView::flipImageSwitchStyle() {
    const auto style = ui->imageSwitch1->buttonStyle() == ImageSwitch::ButtonStyle_2
                           ? ImageSwitch::ButtonStyle_3
                           : ImageSwitch::ButtonStyle_2;
    ui->imageSwitch1->setButtonStyle(style);
    ui->imageSwitch2->setButtonStyle(style);
}

// The page keeps no balancing flags, so on or off is recovered from the word in the cell. Both
// languages are matched because the word was written before the change: "关闭" goes back through
// onOff(false) and comes out in the current language. Other text stays as it is, so new wording in
// onOff() must be added here too.
void BatteryPageView::retranslateCellStates() {
    for (int row = 0; row < ui->tableWidget->rowCount(); ++row) {
        QTableWidgetItem* item = ui->tableWidget->item(row, STATE_COLUMN);
        if (!item)
            continue;
        const QString text = item->text();
        if (text == QLatin1String("Close") || text == QStringLiteral("关闭"))
            item->setText(valuetext::onOff(false));
        else if (text == QLatin1String("Open") || text == QStringLiteral("开启"))
            item->setText(valuetext::onOff(true));
    }
}
