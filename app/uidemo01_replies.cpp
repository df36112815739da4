#include "app/uidemo01.h"

#include "app/operation_status.h"
#include "history/record_model.h"
#include "monitor/battery_page_view.h"
#include "monitor/cell_summary.h"
#include "monitor/reply_router.h"
#include "monitor/value_text.h"
#include "session/board_session.h"
#include "widgets/named_widget.h"

#include "ui_uidemo01.h"

#include <QDebug>
#include <QLabel>

namespace {

// Each reply to the member that shows it: the members draw what the session decoded of it.
class WindowReplies : public ReplyRoutes {
public:
    explicit WindowReplies(UIDemo01& window) : window(window) {}

    void vol1_12(const uint8_t*) override { window.showVol1_12(); }
    void vol13_24(const uint8_t*) override { window.showVol13_24(); }
    void vol25_32(const uint8_t*) override { window.showVol25_32(); }
    void zhIc(const uint8_t*) override { window.showZhIc(false); }
    void version(const uint8_t*) override { window.showVersion(); }
    void currentBa(const uint8_t*) override { window.showCurrentBa(); }
    void capacitor(const uint8_t*) override { window.showCapacitor(); }
    void switchReply(recordcells::Switch which, const uint8_t*) override { window.showSwitchReply(which); }
    void eepromBlock() override { qDebug() << "CMD_READ_EEPROM"; }
    void eepromWritten() override { qDebug() << "CMD_WRITE_EEPROM"; }

private:
    UIDemo01& window;
};

} // namespace

// The newest history row takes the reply's cells as a read cycle's row does in kelvane-cli.
void UIDemo01::dispatchReply(const Reply& reply) {
    WindowReplies routes(*this);
    if (routeReply(reply, routes)) {
        writeRecordCells(recordcells::ofReply(reply));
        return;
    }
    if (reply.command == CMD_ID_WRITE_OTA_TOTAL)
        onOtaTotalReply();
    else if (reply.command == CMD_ID_WRITE_OTA_DATA)
        onOtaDataReply();
}

void UIDemo01::showOnCalibrationPage(const QString& labelName, const QString& text, bool resize) {
    // Labels are looked up by object name within page3. A name without a label is skipped, so a
    // block may hold more values than the page shows.
    auto* label = namedwidget::find<QLabel>(*ui->page3, labelName);
    if (!label)
        return;
    label->setText(text);
    if (resize)
        label->adjustSize();
}

void UIDemo01::showCells(const livedata::CellBlock& block, bool resizeLabels) {
    for (int k = 0; k < block.count; ++k)
        showOnCalibrationPage(QStringLiteral("labelVol%1").arg(block.firstCell + k + 1),
                              QString::number(block.millivolts[k]), resizeLabels);
    block.storeInto(cellVoltage);
}

void UIDemo01::showVol1_12() {
    showCells(session->live().cellBlock(0), true);
}

void UIDemo01::showVol13_24() {
    showCells(session->live().cellBlock(1), false);
}

void UIDemo01::showVol25_32() {
    const LiveSnapshot& live = session->live();
    showCells(live.cellBlock(2), false);
    const int seriesCount = cellsummary::seriesCellCount(session->image().bytes());
    qDebug() << "battery count:" << seriesCount;
    const int n = cellsummary::shownCellCount(seriesCount);
    const cellsummary::Summary summary = cellsummary::summarize(cellVoltage, n);
    batteryPage->showCellSummary(summary);
    recordCellTrend(summary, n);
    qDebug().noquote() << valuetext::balanceMaskLog(live.balancingCells());
    batteryPage->fillCellTable(cellsummary::tableRows(cellVoltage, n, summary, live.balancingCells()));
}

void UIDemo01::showZhIc(bool quiet) {
    const livedata::ChipState& state = session->live().chipState();
    temperature = state.temperatures;
    batteryPage->showTemperatures(state.temperatures);
    for (int t = 0; t < livedata::TEMPERATURE_SENSORS; ++t)
        showOnCalibrationPage(QStringLiteral("labelTemp%1").arg(t + 1),
                              valuetext::celsius(state.temperatures[t]));
    if (quiet)
        return;
    for (const QString& line : valuetext::chipStateLog(state))
        qDebug().noquote() << line;
}

void UIDemo01::showVersion() {
    batteryPage->showVersion(session->live().version());
}

void UIDemo01::showCurrentBa() {
    const livedata::PackState& state = session->live().packState();
    const auto& flags = state.flags;
    qDebug() << "cd:" << int(flags[livedata::CHARGE_PROTECTION])
             << "FD:" << int(flags[livedata::DISCHARGE_PROTECTION])
             << "cdYJ:" << int(flags[livedata::CHARGE_WARNING])
             << "FDYJ:" << int(flags[livedata::DISCHARGE_WARNING]);
    batteryPage->showPackState(state);
    showOnCalibrationPage(QStringLiteral("label_249"), QString::number(state.currentMilliamps));
    lastCurrent = state.currentMilliamps;
    recordPackTrend(state);
    qDebug().noquote() << state.currentMilliamps << valuetext::chargeState(state.currentMilliamps);
}

void UIDemo01::showCapacitor() {
    const livedata::DesignData& design = session->live().designData();
    batteryPage->showDesignData(design);
    setProperty("designCap", design.designCapacityMah);
}

void UIDemo01::onOpFail() {
    operation->fail();
    showCurrentBa();
    showVersion();
    showCapacitor();
    showZhIc(true);
    showVol1_12();
    showVol13_24();
    showVol25_32();
    ShowParameters(session->image().bytes(), true);
}
