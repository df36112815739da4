#include "app/uidemo01.h"

#include "app/build_info.h"
#include "app/iconhelper.h"
#include "app/operation_status.h"
#include "app/port_open_messages.h"
#include "app/read_only_controls.h"
#include "app/spdialog.h"
#include "calibration/calibration_page_view.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "monitor/battery_page_view.h"
#include "params/parameter_page_view.h"
#include "session/board_session.h"
#include "session/port_choice.h"
#include "upgrade/upgrade_page_view.h"
#include "widgets/aboutdialog.h"
#include "widgets/dialogs.h"

#include "ui_uidemo01.h"

#include <QCursor>
#include <QDebug>
#include <QKeyEvent>
#include <QMenu>
#include <QTime>
#include <QTimer>
#include <QToolButton>
#include <utility>

namespace {
constexpr int MENU_GLYPH_SIZE = 9;
}

UIDemo01::UIDemo01(QWidget* parent)
    : QDialog(parent), ui(new Ui::UIDemo01), session(new BoardSession(this)),
      operation(new OperationStatus(*session, this)), pollTimer(operation->pollTimer()),
      opMode(operation->mode()) {
    ui->setupUi(this);
    placePageViews();
    initForm();
    logStoredSettingsOutOfRange();
    batteryAddress = settingsstore::batteryAddress(ConnectionSettings::load());
    session->setAddress(static_cast<uint8_t>(batteryAddress));
    connect(session, &BoardSession::portLost, this, &UIDemo01::onPortLost);
    connect(session, &BoardSession::portBack, this, &UIDemo01::onPortReopened);
    connectMonitor();
    connectParameterPage();
    startHistoryJournal();
    startHealthTracking();
    connectCalibration();
    applyReadOnly();
}

// The stored setting decides; the session refuses what writes, and the controls say so.
void UIDemo01::applyReadOnly() {
    const bool readOnly = ConnectionSettings::load().readOnly;
    session->setReadOnly(readOnly);
    readonlycontrols::apply(batteryPage, parameterPage, calibrationPage, upgradePage, readOnly);
    // With writing allowed, the battery page's controls follow the session: they stay disabled
    // while it is busy, so a settings change cannot release them in the middle of an operation.
    if (!readOnly)
        batteryPage->setControlsEnabled(!session->isBusy());
}

void UIDemo01::placePageViews() {
    batteryPage = new BatteryPageView(ui->page1);
    ui->page1Layout->addWidget(batteryPage);
    parameterPage = new ParameterPageView(ui->page2);
    ui->page2Layout->addWidget(parameterPage);
    records = new HistoryRecordModel(this);
    historyPage = new HistoryPageView(ui->page5);
    historyPage->setModel(records);
    ui->page5Layout->addWidget(historyPage);
    calibrationPage = new CalibrationPageView(ui->page3);
    ui->page3Layout->addWidget(calibrationPage);
    placeUpgradePage();
}

void UIDemo01::connectMonitor() {
    connect(session, &BoardSession::replyTaken, this, &UIDemo01::dispatchReply);
    connect(session, &BoardSession::batchDrained, this, [this] { OnBatchFinished(nullptr); });
    connect(session, &BoardSession::batchFailed, this, &UIDemo01::onOpFail);
    connect(operation, &OperationStatus::cycleDue, this, &UIDemo01::readAll);
    connect(session, &BoardSession::readCycleStarted, records, [this] { records->addRow(); });
    connect(operation, &OperationStatus::progressChanged, this, &UIDemo01::showProgress);
    connect(operation, &OperationStatus::controlsEnabledChanged, this, &UIDemo01::setControlsEnabled);
    connect(batteryPage, &BatteryPageView::singleReadClicked, this, &UIDemo01::readOnce);
    connect(batteryPage, &BatteryPageView::cyclicReadClicked, this, &UIDemo01::startCyclicRead);
    connect(batteryPage, &BatteryPageView::stopReadClicked, this, &UIDemo01::stopReading);
    connect(batteryPage, &BatteryPageView::switchBitClicked, this, &UIDemo01::toggleSwitchBit);
    connect(batteryPage, &BatteryPageView::imageSwitchToggled, this, &UIDemo01::onImageSwitchToggled);
}

UIDemo01::~UIDemo01() {
    // This frees only the structure of pointers; the widgets are children of the window and go
    // with it.
    delete ui;
}

void UIDemo01::initForm() {
    setMouseTracking(true);
    setProperty("form", true);
    setProperty("canMove", true);
    setWindowFlags(Qt::FramelessWindowHint);
    setSizeGripEnabled(false);

    showLogo();
    applyMenuGlyphs();

    ui->widgetTitle->installEventFilter(this);
    ui->widgetTitle->setProperty("form", "title");
    ui->widgetTop->setProperty("nav", "top");
    setWindowTitle(ui->labTitle->text());
    ui->stackedWidget->setStyleSheet(QStringLiteral("QLabel{font:60pt;}"));

    const QList<QToolButton*> pageButtons = ui->widgetTop->findChildren<QToolButton*>();
    for (QToolButton* button : pageButtons) {
        button->setIconSize(QSize(32, 32));
        button->setMinimumWidth(85);
        button->setCheckable(true);
        connect(button, &QToolButton::clicked, this, &UIDemo01::buttonClick);
    }
    // click() calls buttonClick at once, so the loop above must already have connected the button
    // and made it checkable.
    ui->btnMain->click();

    ui->label->setAlignment(Qt::AlignCenter);
    showPortName();
    showBuildVersion();

    showClock();
    auto* clockTimer = new QTimer(this);
    connect(clockTimer, &QTimer::timeout, this, &UIDemo01::showClock);
    clockTimer->start(CLOCK_PERIOD_MS);

    // With this button hidden, a double click on the title bar is the way to maximise (see
    // eventFilter).
    ui->btnMenu_Max->setVisible(false);
}

void UIDemo01::showLogo() {
    const QPixmap logo(QStringLiteral(":/image/logo.png"));
    if (logo.isNull())
        return;
    // The scaled logo covers the whole label and may exceed it in one direction: a 200x100 picture
    // for a 50x50 label becomes 100x50.
    ui->labIco->setPixmap(
        logo.scaled(ui->labIco->size(), Qt::KeepAspectRatioByExpanding, Qt::FastTransformation));
}

void UIDemo01::applyMenuGlyphs() {
    IconHelper* icons = IconHelper::get();
    icons->applyGlyph(ui->btnMenu_Min, IconHelper::GLYPH_MINUS, MENU_GLYPH_SIZE);
    icons->applyGlyph(ui->btnMenu_Max, IconHelper::GLYPH_PLUS, MENU_GLYPH_SIZE);
    icons->applyGlyph(ui->btnMenu_Close, IconHelper::GLYPH_CROSS, MENU_GLYPH_SIZE);
    icons->applyGlyph(ui->btnMenu_Set, IconHelper::GLYPH_GEARS, MENU_GLYPH_SIZE);
}

// The stored port's name, or why it would not open when the user can do something about it.
void UIDemo01::showPortName() {
    const QString portName = ConnectionSettings::load().portName;
    const QString failure = PortOpenMessages::text(session->openFailure(), portName);
    ui->label->setText(failure.isEmpty() ? PortOpenMessages::shownName(portName) : failure);
}

void UIDemo01::showBuildVersion() {
    ui->label_3->setText(buildinfo::versionText(tr("Kelvane"), QCoreApplication::applicationVersion(),
                                                buildinfo::thisBuildStamp()));
}

void UIDemo01::showClock() {
    ui->lcdNumber->display(QTime::currentTime().toString(QStringLiteral("hh:mm:ss")));
}

void UIDemo01::buttonClick() {
    auto* clicked = qobject_cast<QToolButton*>(sender());
    if (!clicked)
        return;
    const QList<QToolButton*> pageButtons = ui->widgetTop->findChildren<QToolButton*>();
    // Checkable buttons toggle on each click, so the state is set for all of them; a second click
    // on the current page's button leaves it checked.
    for (QToolButton* button : pageButtons)
        button->setChecked(button == clicked);

    // The position in this list is the page's index in the stack, so the order must match the
    // form: the second name gives 1, PAGE_PARAMETERS. The comparison is with the button's visible
    // text, so the translations here and in the form have to agree in every language.
    const QStringList pageNames = {tr("电池信息"), tr("参数设置"), tr("参数校准"), tr("软件升级"),
                                   tr("历史记录")};
    const int page = pageNames.indexOf(clicked->text());
    if (page < 0)
        return;
    ui->stackedWidget->setCurrentIndex(page);
    // Opening the parameter page ends a running read cycle; going back to another page does not
    // restart it.
    if (page == PAGE_PARAMETERS)
        stopReading();
}

// The on_..._clicked slots have no connect call here: setupUi connects them by object name, so
// renaming a button or its slot breaks the link without a compile error.
void UIDemo01::on_btnMenu_Min_clicked() {
    showMinimized();
}

void UIDemo01::on_btnMenu_Max_clicked() {
    maximiser.toggle(*this);
}

void UIDemo01::on_btnMenu_Close_clicked() {
    close();
}

void UIDemo01::on_btnMenu_Set_clicked() {
    QMenu menu(this);
    menu.addAction(QIcon(QStringLiteral(":/image/com.png")), tr("串口设置"), this,
                   &UIDemo01::openPortSettings);
    menu.addAction(QIcon(QStringLiteral(":/image/Goto.png")), tr("切换到英语"), this,
                   &UIDemo01::switchLanguage);
    menu.addAction(QIcon(QStringLiteral(":/image/snapshot.png")), tr("保存诊断快照"), this,
                   &UIDemo01::saveSupportSnapshot);
    menu.addAction(QIcon(QStringLiteral(":/image/about.png")), tr("关于"), this, &UIDemo01::showAbout);
    Dialogs::popup(menu, QCursor::pos());
}

void UIDemo01::openPortSettings() {
    session->stopReopening();
    const bool wasReading = operation->isCyclicReading();
    runPortSettingsDialog();
    showPortName();
    // Whatever ran while the port was reconfigured or lent to a scan is over; the read buttons come
    // back, and a cyclic read goes on with the settings as they are now.
    stopReading();
    if (wasReading && session->isOpen())
        startCyclicRead();
}

// The port is back as it was before a scan of the dialog once the dialog has gone.
void UIDemo01::runPortSettingsDialog() {
    SPDialog dialog(this, *session);
    connect(&dialog, &SPDialog::comChanged, this, &UIDemo01::onComChanged);
    Dialogs::exec(dialog);
}

void UIDemo01::switchLanguage() {
    language.toggle();
}

void UIDemo01::showAbout() {
    AboutDialog dialog(this);
    Dialogs::exec(dialog);
}

int UIDemo01::confirmOperation() {
    return Dialogs::question(this, tr("确定要进行此操作吗?")) ? 0 : 1;
}

// The simulated board's port is handed over directly: the demo needs no writable settings store.
void UIDemo01::openDemoPort(const QString& portPath) {
    session->open(portPath, SerialParameters::fromSettings(ConnectionSettings::load()));
    ui->label->setText(PortOpenMessages::shownName(portPath));
}

void UIDemo01::logStoredSettingsOutOfRange() {
    const QString note = settingsstore::outOfRangeNote();
    if (!note.isEmpty())
        qWarning().noquote() << note;
}

void UIDemo01::onComChanged() {
    logStoredSettingsOutOfRange();
    session->close();
    session->openStored();
    batteryAddress = settingsstore::batteryAddress(ConnectionSettings::load());
    session->setAddress(static_cast<uint8_t>(batteryAddress));
    applyReadOnly();
    showPortName();
}

// Whatever answers once the port is back may be another board: nothing of this one stays shown.
void UIDemo01::onPortLost(const QString& portName) {
    resumeCyclicRead = operation->isCyclicReading();
    stopReading();
    onOpFail();
    ui->label->setText(PortOpenMessages::shownName(portName) + QLatin1Char(' ') + tr("串口已关闭"));
}

void UIDemo01::onPortReopened(const QString& portName) {
    ui->label->setText(PortOpenMessages::shownName(portName) + QLatin1Char(' ') + tr("串口已重新连接"));
    // The flag is cleared as it is read, so one loss leads to at most one restart.
    if (std::exchange(resumeCyclicRead, false))
        startCyclicRead();
}

void UIDemo01::changeEvent(QEvent* e) {
    QDialog::changeEvent(e);
    if (e->type() != QEvent::LanguageChange)
        return;
    // retranslateUi puts the form's own texts back, so what was set from code (the glyphs, the
    // port name and the version) has to be set again after it.
    ui->retranslateUi(this);
    applyMenuGlyphs();
    showPortName();
    showBuildVersion();
    // The page views receive the same event: they re-translate their own forms, the cell table's
    // balancing texts, the image switches' pictures and the history headers.
}

bool UIDemo01::eventFilter(QObject* watched, QEvent* event) {
    // initForm installs this filter on the title widget. Returning true consumes the double click;
    // other events take the normal path.
    if (watched == ui->widgetTitle && event->type() == QEvent::MouseButtonDblClick) {
        maximiser.toggle(*this);
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void UIDemo01::keyPressEvent(QKeyEvent* event) {
    // A dialog closes on Escape and presses its default button on Enter that a field left unused;
    // this one is the whole program, and its first button is a MOSFET switch.
    const int key = event->key();
    // Key_Return is the main Enter key and Key_Enter the one on the keypad, so both are needed.
    if (key == Qt::Key_Escape || key == Qt::Key_Return || key == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}
