/*
 * Drives the monitor's widgets through their public methods and simulated clicks, then checks what
 * a user would see: label texts, pictures, colours, sizes, scroll position and the signals sent
 * out. Page tests find child widgets by object name, so those names are part of what is tested.
 * The gauges expose no needle angle here, so their test grabs the painted widget and looks for red
 * pixels along a ray. Language tests install a translator for the whole application, send the
 * change event themselves and remove the translator again before they end.
 */
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "link/protocol.h"
#include "monitor/battery_page_view.h"
#include "monitor/flag_table.h"
#include "monitor/switch_controls.h"
#include "params/eeprom_map.h"
#include "support/fake_translator.h"
#include "support/indicator_probe.h"
#include "support/log_capture.h"
#include "widgets/carwidget.h"
#include "widgets/imageswitch.h"
#include "widgets/named_widget.h"

#include <QScrollBar>
#include <QtTest>
#include <cmath>

// Lets a QVariant hold the enum, which the signal spy needs to store it and
// `value<recordcells::Switch>()` to read it back. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(recordcells::Switch)

namespace {

// Needle pixels: strong red, unlike the face, the ticks and the orange and green bands.
bool isNeedleRed(QRgb pixel) {
    // All three limits count: bright red alone would also match orange or white, which the green
    // and blue limits shut out.
    return qRed(pixel) > 150 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// How many points of a ray from the pivot, between the hub and the tip, have needle red next to
// them. `degrees` turns clockwise from straight up.
int redAlongRay(const QImage& image, QPoint pivot, double degrees) {
    // Samples 25 distances, 16 to 40 pixels, so the result runs from 0 to 25. Sine gives x and
    // cosine gives y because the angle starts at straight up: 0 degrees moves only up, 90 only
    // right, -90 only left.
    const double radians = qDegreesToRadians(degrees);
    int red = 0;
    for (int distance = 16; distance <= 40; ++distance) {
        const int x = pivot.x() + qRound(distance * std::sin(radians));
        // Image rows grow downwards, so going up means subtracting.
        const int y = pivot.y() - qRound(distance * std::cos(radians));
        bool found = false;
        // Looks at the 3 by 3 block around the point, so rounding or a smoothed needle edge does
        // not lose the sample. Both loops stop at the first hit, and pixels outside the image
        // count as not red.
        for (int dx = -1; dx <= 1 && !found; ++dx) {
            for (int dy = -1; dy <= 1 && !found; ++dy)
                found = image.valid(x + dx, y + dy) && isNeedleRed(image.pixel(x + dx, y + dy));
        }
        // Adds 1 or 0, so a point counts once however many red neighbours it has.
        red += found;
    }
    return red;
}

// Sends the event directly instead of posting it: the widget has handled it when this returns, and
// the caller can check the new texts without running the event loop.
void changeLanguage(QWidget& widget) {
    QEvent change(QEvent::LanguageChange);
    QCoreApplication::sendEvent(&widget, &change);
}

} // namespace

// Qt Test finds the private slots by itself and runs them in the order declared here. A slot
// ending in `_data` is not a test but supplies the rows for the slot with the same name, which
// then runs once for each row. A new test that is not declared in this section does not run.
class TestWidgets : public QObject {
    Q_OBJECT
private slots:
    void switchSetCheckedIsSilent();
    void switchPressReportsTheNewState();
    void switchStyles_data();
    void switchStyles();
    void switchStyleAgainChangesNothing();
    void switchProperties();
    void gaugeNeedles_data();
    void gaugeNeedles();
    void cellTable();
    void indicatorsFollowTheFlags();
    void summaryLabels();
    void switchStateAndControls();
    void pageReportsItsControls();
    void pageFollowsTheLanguage();
    void historyTableFollowsTheNewestRow();
    void historyHeadersFollowTheLanguage();
    void everyNameTheCodeLooksForIsOnTheForm();
    void aMissingWidgetIsLoggedOnce();
};

void TestWidgets::switchSetCheckedIsSilent() {
    ImageSwitch image;
    // Spies from before the first call, so the final count of 0 covers a real change, a repeat of
    // the same value and a change back.
    QSignalSpy changed(&image, &ImageSwitch::checkStateChanged);
    image.setChecked(true);
    QVERIFY(image.isChecked());
    // The 2 in the picture's name shows the style of a switch on which none was set.
    QCOMPARE(image.currentPicture(), QString(":/image/btncheckon2.png"));
    image.setChecked(true);
    image.setChecked(false);
    QCOMPARE(image.currentPicture(), QString(":/image/btncheckoff2.png"));
    QCOMPARE(changed.count(), 0);
}

void TestWidgets::switchPressReportsTheNewState() {
    ImageSwitch image;
    image.setChecked(true);
    // Created after `setChecked`, so the spy records only what the clicks cause.
    QSignalSpy changed(&image, &ImageSwitch::checkStateChanged);
    QTest::mouseClick(&image, Qt::LeftButton);
    QCOMPARE(changed.count(), 1);
    // The signal carries the state after the click: the switch was on, so the argument is false.
    QCOMPARE(changed.at(0).at(0).toBool(), false);
    QVERIFY(!image.isChecked());
    QCOMPARE(image.currentPicture(), QString(":/image/btncheckoff2.png"));

    // The right button toggles as well, taking the switch from off back to on.
    QTest::mouseClick(&image, Qt::RightButton);
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed.at(1).at(0).toBool(), true);
}

// Each row gives a style, the state to set and the size and picture expected from the two
// together.
void TestWidgets::switchStyles_data() {
    QTest::addColumn<int>("style");
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QSize>("size");
    QTest::addColumn<QString>("picture");
    QTest::newRow("style 3 checked") << 3 << true << QSize(96, 38) << ":/image/btncheckon3.png";
    QTest::newRow("style 3 unchecked") << 3 << false << QSize(96, 38) << ":/image/btncheckoff3.png";
    QTest::newRow("style 1 checked") << 1 << true << QSize(87, 28) << ":/image/btncheckon1.png";
}

void TestWidgets::switchStyles() {
    QFETCH(int, style);
    QFETCH(bool, checked);
    QFETCH(QSize, size);
    QFETCH(QString, picture);
    ImageSwitch image;
    // The state is set before the style, so changing the style has to keep the state and pick the
    // picture that fits both.
    image.setChecked(checked);
    image.setButtonStyle(static_cast<ImageSwitch::ButtonStyle>(style));
    QCOMPARE(image.buttonStyle(), static_cast<ImageSwitch::ButtonStyle>(style));
    QCOMPARE(image.size(), size);
    QCOMPARE(image.currentPicture(), picture);
    // The hints stay at 87 by 28 for each row, even for style 3, whose actual size becomes 96 by
    // 38. A layout that goes by the hint is therefore not told about the larger size.
    QCOMPARE(image.sizeHint(), QSize(87, 28));
    QCOMPARE(image.minimumSizeHint(), QSize(87, 28));

    image.setChecked(!checked);
    QCOMPARE(image.currentPicture().contains(checked ? "off" : "on"), true);
    // Loads the picture as well, since a right-looking path that is absent from the resources
    // would give a null pixmap.
    QVERIFY(!QPixmap(image.currentPicture()).isNull());
}

void TestWidgets::switchStyleAgainChangesNothing() {
    ImageSwitch image;
    image.setChecked(true);
    image.setButtonStyle(ImageSwitch::ButtonStyle_3);
    // A size that belongs to neither tested style. Setting style 3 anew would bring back 96 by 38,
    // so 50 by 20 surviving shows that a repeated style returns without resizing.
    image.resize(50, 20);
    image.setButtonStyle(ImageSwitch::ButtonStyle_3);
    QCOMPARE(image.size(), QSize(50, 20));
    // 7 is not a style the switch accepts: the size and the style 3 picture both have to stay as
    // they were.
    image.setButtonStyle(static_cast<ImageSwitch::ButtonStyle>(7));
    QCOMPARE(image.size(), QSize(50, 20));
    QCOMPARE(image.currentPicture(), QString(":/image/btncheckon3.png"));
}

void TestWidgets::switchProperties() {
    ImageSwitch image;
    QSignalSpy changed(&image, &ImageSwitch::checkStateChanged);
    // `setProperty` returns true only for a property declared in the class. With a misspelt name
    // it would add a dynamic property and return false, so the return value is checked along with
    // the effect.
    QVERIFY(image.setProperty("isChecked", true));
    QVERIFY(image.isChecked());
    QVERIFY(image.setProperty("buttonStyle", QVariant::fromValue(ImageSwitch::ButtonStyle_3)));
    QCOMPARE(image.buttonStyle(), ImageSwitch::ButtonStyle_3);
    // Writing through the property is as silent as calling the setter.
    QCOMPARE(changed.count(), 0);
    const QMetaEnum styles = QMetaEnum::fromType<ImageSwitch::ButtonStyle>();
    QCOMPARE(styles.keyToValue("ButtonStyle_2"), 2);
}

void TestWidgets::gaugeNeedles_data() {
    QTest::addColumn<bool>("voltageDial");
    QTest::addColumn<double>("value");
    QTest::addColumn<double>("degrees");
    QTest::newRow("75 V points up") << true << 75.0 << 0.0;
    QTest::newRow("0 V points left") << true << 0.0 << -90.0;
    QTest::newRow("150 V points right") << true << 150.0 << 90.0;
    QTest::newRow("200 V is not clamped") << true << 200.0 << 150.0;
    QTest::newRow("0 A points up") << false << 0.0 << 0.0;
    QTest::newRow("-300 A points left") << false << -300.0 << -90.0;
    QTest::newRow("300 A points right") << false << 300.0 << 90.0;
}

void TestWidgets::gaugeNeedles() {
    QFETCH(bool, voltageDial);
    QFETCH(double, value);
    QFETCH(double, degrees);
    CarWidget gauge;
    // The pivots further down are pixel positions that hold for this size only. Change them
    // together.
    gauge.resize(460, 230);
    // The dial not under test is parked at the value that points its needle straight up.
    gauge.setVoltage(voltageDial ? value : 75.0);
    gauge.setCurrent(voltageDial ? 0.0 : value);
    const QImage image = gauge.grab().toImage();

    const QPoint pivot = voltageDial ? QPoint(92, 103) : QPoint(368, 103);
    // Asks for 20 of the 25 points, which leaves room for a needle that starts or ends slightly
    // off the sampled range.
    QVERIFY2(redAlongRay(image, pivot, degrees) >= 20, "no needle where it should point");
    // The needle must also be absent at right angles and on the opposite side. Without this a dial
    // painted red all over would pass. Up to 2 stray hits are allowed.
    for (double away : {degrees + 90, degrees - 90, degrees + 180})
        QVERIFY2(redAlongRay(image, pivot, away) <= 2, qPrintable(QString("needle seen at %1").arg(away)));
}

void TestWidgets::cellTable() {
    BatteryPageView page;
    QTableWidget* table = page.findChild<QTableWidget*>("tableWidget");
    // The form starts with 32 rows, so the later counts of 4 and 0 show that filling the table
    // sets the row count too.
    QCOMPARE(table->rowCount(), 32);
    QCOMPARE(table->columnCount(), 3);

    // Cells past the fourth stay 0. They must not enter the summary, or the lowest voltage would
    // be 0 and the 3290 row would not be marked.
    livedata::CellVoltages cells{};
    const uint16_t millivolts[] = {3300, 3310, 3290, 3300};
    std::copy(std::begin(millivolts), std::end(millivolts), cells.begin());
    const auto summary = cellsummary::summarize(cells, 4);
    // The last argument holds one bit per cell, lowest bit first: 5 is binary 0101, so rows 1 and
    // 3 read 开启 and rows 2 and 4 read 关闭.
    page.fillCellTable(cellsummary::tableRows(cells, 4, summary, 5));

    QCOMPARE(table->rowCount(), 4);
    // The highest cell, 3310, is blue and the lowest, 3290, is red. The two cells at 3300 are
    // neither and stay black.
    const QColor colours[] = {Qt::black, QColor(0, 0, 255), QColor(255, 0, 0), Qt::black};
    const QString states[] = {"开启", "关闭", "开启", "关闭"};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(table->item(row, 0)->text(), QString::number(row + 1));
        QCOMPARE(table->item(row, 1)->text(), QString::number(millivolts[row]));
        QCOMPARE(table->item(row, 1)->foreground().color(), colours[row]);
        QCOMPARE(table->item(row, 2)->text(), states[row]);
        // 0x84 is the value of `Qt::AlignCenter`, centred both ways.
        QCOMPARE(table->item(row, 0)->textAlignment(), 0x84);
        QCOMPARE(table->item(row, 1)->font().pointSize(), 12);
        QCOMPARE(table->item(row, 2)->font().pointSize(), 13);
        QVERIFY(table->item(row, 2)->font().bold());
    }

    page.fillCellTable({});
    QCOMPARE(table->rowCount(), 0);
}

void TestWidgets::indicatorsFollowTheFlags() {
    BatteryPageView page;
    const QList<QRadioButton*> indicators = page.findChildren<QRadioButton*>();
    QCOMPARE(indicators.size(), 26);
    for (const QRadioButton* indicator : indicators) {
        QVERIFY(!indicator->isEnabled());
        // Radio buttons under one parent are exclusive by default, so checking one would clear the
        // others. That has to be off for several flags to show at once.
        QVERIFY(!indicator->autoExclusive());
    }

    livedata::PackState state;
    // Sets bits 0, 5 and 6 of the first byte and bits 0 and 7 of the last. Only three indicators
    // are expected for these five bits, so a set bit does not always light one of its own.
    state.flags = {0x61, 0x00, 0x00, 0x81};
    state.soc = 87;
    page.showPackState(state);
    QCOMPARE(checkedIndicators(page), (QStringList{"cd1", "fdyj1", "fdyj8"}));
    QCOMPARE(page.findChild<QLabel*>("label_22")->text(), QString("87%"));

    // A default state has to clear the indicators lit before, not just leave them alone.
    page.showPackState(livedata::PackState());
    QCOMPARE(checkedIndicators(page), QStringList());
    QCOMPARE(page.findChild<QLabel*>("label_22")->text(), QString("0%"));
}

void TestWidgets::summaryLabels() {
    BatteryPageView page;
    page.showCellSummary({3300, 3250});
    QCOMPARE(page.findChild<QLabel*>("label_10")->text(), QString("3300mV"));
    QCOMPARE(page.findChild<QLabel*>("label_14")->text(), QString("3250mV"));
    // The third label is derived by the page: 3300 - 3250 = 50.
    QCOMPARE(page.findChild<QLabel*>("label_18")->text(), QString("50mV"));

    // Negative values check that the sign survives, down to -128, the lowest a signed byte can
    // hold.
    page.showTemperatures({25, -5, 0, 1, 2, 3, 4, -128});
    QCOMPARE(page.findChild<QLabel*>("label_11")->text(), QString::fromUtf8("-5℃"));
    QCOMPARE(page.findChild<QLabel*>("label_36")->text(), QString::fromUtf8("-128℃"));

    livedata::DesignData design;
    design.designCapacityMah = 50000;
    design.designMillivolts = 51200;
    // 0x58A1 splits into 7, 4 and 5 bits as 44, 5 and 1. With years counted from 1980 that is
    // 2024-5-1, shown without leading zeros.
    design.manufactured = livedata::PackedDate::unpack(0x58A1);
    design.cycleCount = 12;
    page.showDesignData(design);
    QCOMPARE(page.findChild<QLabel*>("label_6")->text(), QString("50000mAh"));
    QCOMPARE(page.findChild<QLabel*>("label_40")->text(), QString("51200mV"));
    QCOMPARE(page.findChild<QLabel*>("label_42")->text(), QString("2024-5-1"));
    QCOMPARE(page.findChild<QLabel*>("label_34")->text(), QString("12"));

    uint8_t image[512] = {};
    // The voltage takes two bytes and each difference one. The offsets come from `eeprommap`, so
    // the test follows the map if a field moves.
    protocol::writeU16(image + eeprommap::BALANCE_START_VOLTAGE, 3700);
    image[eeprommap::BALANCE_START_DIFFERENCE] = 30;
    image[eeprommap::BALANCE_STOP_DIFFERENCE] = 5;
    page.showBalanceSettings(image);
    QCOMPARE(page.findChild<QLabel*>("label_26")->text(), QString("3700mV"));
    QCOMPARE(page.findChild<QLabel*>("label_148")->text(), QString("30mV"));
    QCOMPARE(page.findChild<QLabel*>("label_149")->text(), QString("5mV"));
}

void TestWidgets::switchStateAndControls() {
    BatteryPageView page;
    for (QPushButton* button :
         {page.findChild<QPushButton*>("pushButton_5"), page.findChild<QPushButton*>("pushButton_9"),
          page.findChild<QPushButton*>("pushButton_10"), page.findChild<QPushButton*>("pushButton_11")})
        QVERIFY(!button->isEnabled());

    // 0x05 sets bits 0 and 2, so the first and third functions are on and the other two off.
    page.showSwitchState(0x05);
    QCOMPARE(page.findChild<QLabel*>("label_2")->text(), QString("充电MOS 已开启"));
    QCOMPARE(page.findChild<QLabel*>("label_4")->text(), QString("放电MOS 已关闭"));
    QCOMPARE(page.findChild<QLabel*>("label_43")->text(), QString("预充功能 已开启"));
    QCOMPARE(page.findChild<QLabel*>("label_46")->text(), QString("预放功能 已关闭"));
    // A button names the action a click would take, the opposite of the state in its label: 关闭
    // where the function is on, 开启 where it is off.
    QCOMPARE(page.findChild<QPushButton*>("pushButton_10")->text(), QString("关闭"));
    QCOMPARE(page.findChild<QPushButton*>("pushButton_11")->text(), QString("开启"));
    QCOMPARE(page.findChild<QPushButton*>("pushButton_5")->text(), QString("关闭"));
    QCOMPARE(page.findChild<QPushButton*>("pushButton_9")->text(), QString("开启"));

    page.setControlsEnabled(true);
    for (QPushButton* button :
         {page.findChild<QPushButton*>("pushButton_12"), page.findChild<QPushButton*>("pushButton_13"),
          page.findChild<QPushButton*>("pushButton_5"), page.findChild<QPushButton*>("pushButton_9"),
          page.findChild<QPushButton*>("pushButton_10"), page.findChild<QPushButton*>("pushButton_11")})
        QVERIFY(button->isEnabled());
    page.setControlsEnabled(false);
    for (QPushButton* button :
         {page.findChild<QPushButton*>("pushButton_12"), page.findChild<QPushButton*>("pushButton_13"),
          page.findChild<QPushButton*>("pushButton_5"), page.findChild<QPushButton*>("pushButton_9"),
          page.findChild<QPushButton*>("pushButton_10"), page.findChild<QPushButton*>("pushButton_11")})
        QVERIFY(!button->isEnabled());
    // The button that reports `stopReadClicked` is left out of the enabling, so reading can still
    // be stopped while the other controls are off.
    QVERIFY(page.findChild<QPushButton*>("pushButton_14")->isEnabled());
}

void TestWidgets::pageReportsItsControls() {
    // Registers the type before the spies are made, so that the spy on `imageSwitchToggled` can
    // record its first argument.
    qRegisterMetaType<recordcells::Switch>();
    BatteryPageView page;
    // `click()` does nothing on a disabled button, and the four switch buttons start disabled.
    page.setControlsEnabled(true);
    QSignalSpy bits(&page, &BatteryPageView::switchBitClicked);
    QSignalSpy single(&page, &BatteryPageView::singleReadClicked);
    QSignalSpy cyclic(&page, &BatteryPageView::cyclicReadClicked);
    QSignalSpy stop(&page, &BatteryPageView::stopReadClicked);
    QSignalSpy toggled(&page, &BatteryPageView::imageSwitchToggled);

    // The buttons are listed in bit order, so the n-th click must report bit n, counted from 0.
    // Sorting them by name would break the check below.
    for (QPushButton* button :
         {page.findChild<QPushButton*>("pushButton_10"), page.findChild<QPushButton*>("pushButton_11"),
          page.findChild<QPushButton*>("pushButton_5"), page.findChild<QPushButton*>("pushButton_9")})
        button->click();
    QCOMPARE(bits.count(), 4);
    for (int bit = 0; bit < 4; ++bit)
        QCOMPARE(bits.at(bit).at(0).toInt(), bit);
    page.findChild<QPushButton*>("pushButton_12")->click();
    // Compares the three counts together, so a button that also set off one of the other signals
    // would fail.
    QCOMPARE(QList<int>({single.count(), cyclic.count(), stop.count()}), QList<int>({1, 0, 0}));
    page.findChild<QPushButton*>("pushButton_13")->click();
    QCOMPARE(QList<int>({single.count(), cyclic.count(), stop.count()}), QList<int>({1, 1, 0}));
    page.findChild<QPushButton*>("pushButton_14")->click();
    QCOMPARE(QList<int>({single.count(), cyclic.count(), stop.count()}), QList<int>({1, 1, 1}));

    QVERIFY(page.showImageSwitch(recordcells::Switch::Balancing, true));
    QVERIFY(page.findChild<ImageSwitch*>("imageSwitch2")->isChecked());
    // Showing a state sends no signal, so a state shown by the program cannot be taken for a
    // user's click.
    QCOMPARE(toggled.count(), 0);
    // The click goes to the other switch, which was off: it must report `Heating` and the new
    // state, true.
    QTest::mouseClick(page.findChild<ImageSwitch*>("imageSwitch1"), Qt::LeftButton);
    QCOMPARE(toggled.count(), 1);
    QCOMPARE(toggled.at(0).at(0).value<recordcells::Switch>(), recordcells::Switch::Heating);
    QCOMPARE(toggled.at(0).at(1).toBool(), true);
}

void TestWidgets::pageFollowsTheLanguage() {
    BatteryPageView page;
    QCOMPARE(page.findChild<ImageSwitch*>("imageSwitch1")->size(), QSize(87, 28));
    QCOMPARE(page.findChild<ImageSwitch*>("imageSwitch1")->buttonStyle(), ImageSwitch::ButtonStyle_2);
    livedata::CellVoltages cells{};
    cells.fill(3300);
    // Filled only once, before any language change. The state cells checked later must therefore
    // be translated again by the page itself, with no new data. The flags value 1 turns on the
    // first cell only.
    page.fillCellTable(cellsummary::tableRows(cells, 2, cellsummary::summarize(cells, 2), 1));

    // The form's texts are looked up in the window's context, as the shipped files hold them.
    FakeTranslator english("UIDemo01", {{"开启", "Open"}, {"关闭", "Close"}});
    QCoreApplication::installTranslator(&english);
    changeLanguage(page);
    QCOMPARE(page.findChild<QTableWidget*>("tableWidget")->item(0, 2)->text(), QString("Open"));
    QCOMPARE(page.findChild<QTableWidget*>("tableWidget")->item(1, 2)->text(), QString("Close"));
    // A text missing from the translator's list comes back with `en:` in front, which shows that
    // it was looked up.
    QCOMPARE(page.findChild<QPushButton*>("pushButton_12")->text(), QString("en:单次读取"));
    // The language also decides the look: both image switches take style 3 under the translator
    // and return to style 2 without it.
    QCOMPARE(page.findChild<ImageSwitch*>("imageSwitch1")->buttonStyle(), ImageSwitch::ButtonStyle_3);
    QCOMPARE(page.findChild<ImageSwitch*>("imageSwitch2")->buttonStyle(), ImageSwitch::ButtonStyle_3);

    // Must come before the second event, because the page looks its texts up while handling it.
    QCoreApplication::removeTranslator(&english);
    changeLanguage(page);
    QCOMPARE(page.findChild<QTableWidget*>("tableWidget")->item(0, 2)->text(), QString("开启"));
    QCOMPARE(page.findChild<QTableWidget*>("tableWidget")->item(1, 2)->text(), QString("关闭"));
    QCOMPARE(page.findChild<QPushButton*>("pushButton_12")->text(), QString("单次读取"));
    QCOMPARE(page.findChild<ImageSwitch*>("imageSwitch1")->buttonStyle(), ImageSwitch::ButtonStyle_2);
    QCOMPARE(page.findChild<ImageSwitch*>("imageSwitch2")->buttonStyle(), ImageSwitch::ButtonStyle_2);
}

void TestWidgets::historyTableFollowsTheNewestRow() {
    HistoryRecordModel model;
    HistoryPageView page;
    page.setModel(&model);
    page.resize(800, 300);
    // The table must really be on screen, as the scroll bar gets its range from the layout.
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTableView* table = page.findChild<QTableView*>("tableWidget_2");
    QCOMPARE(table->model()->columnCount(), 51);

    // 200 rows cannot fit in a window 300 pixels high, so there is something to scroll.
    for (int cycle = 0; cycle < 200; ++cycle) {
        model.addRow(QTime(12, 0, 0).addSecs(cycle));
        model.setRecordCell(3, "52.800V");
    }
    QScrollBar* rows = table->verticalScrollBar();
    // The `QTRY_` macros keep the event loop running until the condition holds, as layout and
    // scrolling may come after the model calls return.
    QTRY_VERIFY(rows->maximum() > 0);
    QTRY_COMPARE(rows->value(), rows->maximum());
    QVERIFY(table->visualRect(model.index(199, 0)).isValid());

    // Scrolls to the top as a user would. Writing one more cell, without adding a row, must bring
    // the view back to the end.
    rows->setValue(0);
    model.setRecordCell(4, "-1.500A");
    QTRY_COMPARE(rows->value(), rows->maximum());
}

void TestWidgets::historyHeadersFollowTheLanguage() {
    HistoryRecordModel model;
    HistoryPageView page;
    page.setModel(&model);
    QHeaderView* header = page.findChild<QTableView*>("tableWidget_2")->horizontalHeader();
    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QString("序号"));

    FakeTranslator english("UIDemo01");
    QCoreApplication::installTranslator(&english);
    changeLanguage(page);
    // Removed before the headers are read. Their `en:` texts therefore show that the event stored
    // them, rather than each read translating them anew.
    QCoreApplication::removeTranslator(&english);

    QCOMPARE(header->model()->headerData(0, Qt::Horizontal).toString(), QString("en:序号"));
    // Column 50 is the last of the 51.
    QCOMPARE(header->model()->headerData(50, Qt::Horizontal).toString(), QString("en:电池32"));
    QCOMPARE(page.findChild<QPushButton*>("pushButton_16")->text(), QString("en:导出文档"));
}

// The battery page's code finds its switch and flag widgets by name: each name must be on the form.
void TestWidgets::everyNameTheCodeLooksForIsOnTheForm() {
    BatteryPageView page;
    QStringList names;
    // Takes the names from the tables the program itself uses, so a new entry is covered without
    // touching this test.
    for (const switchcontrols::SwitchBit& entry : switchcontrols::switchBits())
        names << entry.stateLabel << entry.button;
    for (const flagtable::FlagEntry& entry : flagtable::entries())
        names << entry.indicator;
    // Looks for a plain `QWidget`, so only the name is checked, not the widget's type. The name
    // doubles as the failure message.
    for (const QString& name : names)
        QVERIFY2(page.findChild<QWidget*>(name), qPrintable(name));
}

void TestWidgets::aMissingWidgetIsLoggedOnce() {
    QWidget page;
    // The log line quotes this name, so it has to be set before the search.
    page.setObjectName("page3");
    LogCapture log;
    QCOMPARE(namedwidget::find<QLabel>(page, "labelVol1"), nullptr);
    QCOMPARE(namedwidget::find<QLabel>(page, "labelVol1"), nullptr);
    // Compares the whole list, so a second line from the repeated search would fail. Both searches
    // still return null.
    QCOMPARE(log.lines, QStringList{"widget not found: \"labelVol1\" in \"page3\""});
}

// Creates the application object, without which no widget can be built, and runs the tests. The
// moc output is included after it because the `Q_OBJECT` class is defined in this source file and
// not in a header.
QTEST_MAIN(TestWidgets)
#include "tst_widgets.moc"
