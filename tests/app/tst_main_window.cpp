/*
 * Runs the main window against stored settings and, where a port is needed, a pseudo-terminal
 * whose far end the test plays itself. No dialog waits for a user: a responder installed before
 * each test records the request and answers it, so a click on a menu button returns once the whole
 * exchange behind it is over. Settings are stored before the window that should read them is
 * built, and each test builds its own window. The checks then read the window's widgets, its mode
 * and timer, and the link's queue. Two language tests leave the window out and drive
 * LanguageSwitch directly.
 */
#include "app/appinit.h"
#include "app/build_info.h"
#include "app/iconhelper.h"
#include "app/language_switch.h"
#include "app/port_open_messages.h"
#include "app/spdialog.h"
#include "app/uidemo01.h"
#include "link/serial_port_manager.h"
#include "session/board_session.h"
#include "widgets/aboutdialog.h"
#include "widgets/dialogs.h"

#include "support/pty_pair.h"
#include "support/reply_frames.h"
#include "ui_aboutdialog.h"
#include "ui_spdialog.h"
#include "ui_uidemo01.h"

#include <QAction>
#include <QGuiApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

namespace {

// Replaces the stored settings as a whole: clear() first, so a key left by an earlier test cannot
// leak into this one, and an empty map gives the state of a first start. Call it before building
// the window that is to see the values.
void store(const QVariantMap& values) {
    QSettings settings(settingsstore::organisation(), settingsstore::applicationName());
    settings.clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings.setValue(it.key(), it.value());
}

// Looks at UTF-16 units in two ranges: 0x2E80 to 0x9FFF holds the CJK radicals, punctuation and
// ideographs, 0xFF00 to 0xFFEF the full-width forms. So 电 (0x7535) counts and so does a full-width
// colon (0xFF1A), while Latin text, digits and the ellipsis 0x2026 do not. An empty text gives
// false.
bool hasChinese(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(), [](QChar c) {
        return (c.unicode() >= 0x2E80 && c.unicode() <= 0x9FFF) ||
               (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF);
    });
}

// Every text a user can see on a widget tree: window titles, labels, buttons, group titles, tool tips.
QStringList visibleTexts(const QWidget& root) {
    QStringList texts{root.windowTitle(), root.toolTip()};
    // The search is recursive and takes hidden widgets too, so pages of the stack that are not in
    // front are covered.
    for (const QWidget* widget : root.findChildren<QWidget*>()) {
        texts << widget->toolTip();
        if (auto* label = qobject_cast<const QLabel*>(widget))
            texts << label->text();
        if (auto* button = qobject_cast<const QAbstractButton*>(widget))
            texts << button->text();
        if (auto* group = qobject_cast<const QGroupBox*>(widget))
            texts << group->title();
        // Of a combo box the items' tool tips are gathered, not the item texts themselves.
        if (auto* box = qobject_cast<const QComboBox*>(widget)) {
            for (int i = 0; i < box->count(); ++i)
                texts << box->itemData(i, Qt::ToolTipRole).toString();
        }
    }
    // Qt compares a null and an empty string as equal, so this removes both kinds and leaves the
    // texts that have content.
    texts.removeAll(QString());
    return texts;
}

// Returns the offending texts rather than a yes or no, so that comparing with an empty list names
// an untranslated text when it fails.
QStringList chineseTexts(const QWidget& root) {
    QStringList found;
    for (const QString& text : visibleTexts(root)) {
        if (hasChinese(text))
            found << text;
    }
    return found;
}

// The local position is worked out when the event is sent, from where the widget is at that
// moment; during a drag the window moves between events, so the caller gives global points.
// `buttons` is the state after the event: the left button for press and move, none for the
// release.
void sendMouse(QWidget* widget, QEvent::Type type, const QPoint& globalPos, Qt::MouseButtons buttons) {
    // Qt reports no causing button for a move; the held button shows in `buttons` alone.
    const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
    QMouseEvent event(type, widget->mapFromGlobal(globalPos), globalPos, button, buttons, Qt::NoModifier);
    QApplication::sendEvent(widget, &event);
}

} // namespace

// Qt Test calls the private slots: initTestCase() once, then init() and cleanup() around each test
// and each row of its _data() table. The members below carry what the responder has recorded and
// how it is to answer, so a test sets menuChoice or onDialog before it triggers the request.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void startsOnTheBatteryPage();
    void titleBarShowsGlyphsAndLogo();
    void statusRowShowsVersionPortAndClock();
    void buildStampFromCompilerTexts_data();
    void buildStampFromCompilerTexts();
    void pageButtonsSwitchPages_data();
    void pageButtonsSwitchPages();
    void maximiseTogglesGeometryAndDragging_data();
    void maximiseTogglesGeometryAndDragging();
    void escapeDoesNotCloseTheProgram();
    void settingsMenuOffersFourEntries();
    void savingSettingsReopensAndReaddresses();
    void closingSettingsEndsASingleRead();
    void aboutEntryShowsTheAboutDialog();
    void languageSwitchesThereAndBack();
    void languageSwitchWithoutFilesChangesNothing();
    void languageFilesInTheWorkingDirectoryComeFirst();
    void confirmOperationAnswers_data();
    void confirmOperationAnswers();
    void lostPortIsShown();
    void longStoredPortNameKeepsTheWindowsWidth();
    void statusRowExplainsAPortInUse();
    void receivedBytesReachTheLink();

private:
    // Answers the next menu with the entry `choice` and records what was asked.
    void answerMenuWith(const QString& choice);

    std::unique_ptr<UIDemo01> window;
    // In the order asked. A request made from inside onDialog comes after the dialog's own, since
    // the responder records before it answers.
    QList<Dialogs::Request> asked;
    QStringList menuEntries;
    QList<bool> menuIconsPresent;
    // Text of the entry the menu answer names; empty stands for a menu left without a choice.
    QString menuChoice;
    // Plays the user in a dialog: it gets the dialog's widget, may fill in fields and click, and
    // its result becomes the accepted flag of the answer.
    std::function<bool(QWidget*)> onDialog;
};

// The version is set before a window exists because the status row and the about dialog are
// checked for it. The name uint8_t is registered as spelled, since queued connections and signal
// spies look up argument types by that text.
void MainWindowTest::initTestCase() {
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
    qRegisterMetaType<uint8_t>("uint8_t");
    AppInit::get()->installOnApplication();
}

void MainWindowTest::init() {
    store({});
    asked.clear();
    menuEntries.clear();
    menuChoice.clear();
    // Dialogs are left unaccepted unless a test says otherwise.
    onDialog = [](QWidget*) { return false; };
    Dialogs::setResponder([this](const Dialogs::Request& request) {
        asked << request;
        if (request.kind == Dialogs::Kind::Menu) {
            // The entries are read while the menu is open, so they show the language before the
            // chosen entry takes effect. The cast relies on a request of kind Menu carrying a
            // QMenu.
            for (QAction* action : static_cast<QMenu*>(request.widget)->actions()) {
                menuEntries << action->text();
                menuIconsPresent << !action->icon().isNull();
            }
            return Dialogs::Answer{true, menuChoice};
        }
        if (request.kind == Dialogs::Kind::Dialog)
            return Dialogs::Answer{onDialog(request.widget), QString()};
        // Other kinds, such as questions and warnings, are accepted at once.
        return Dialogs::Answer{true, QString()};
    });
}

void MainWindowTest::cleanup() {
    // The window goes first, while the responder is still in place, so that a request made during
    // its destruction would not open a real dialog.
    window.reset();
    Dialogs::setResponder({});
}

// Clears the record of the menu shown before, then clicks the settings button. The entries must
// match the language in use: after a switch to English the choice is "About", no longer 关于.
void MainWindowTest::answerMenuWith(const QString& choice) {
    menuEntries.clear();
    menuIconsPresent.clear();
    menuChoice = choice;
    window->ui->btnMenu_Set->click();
}

void MainWindowTest::startsOnTheBatteryPage() {
    window = std::make_unique<UIDemo01>();
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 0);
    QVERIFY(window->ui->btnMain->isChecked());
    for (QToolButton* other :
         {window->ui->btnConfig, window->ui->btnData, window->ui->btnHelp, window->ui->btnHistory})
        QVERIFY(!other->isChecked());
    QCOMPARE(window->size(), QSize(1050, 674));
    QVERIFY(window->windowFlags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(window->property("canMove").toBool());
    QVERIFY(window->property("form").toBool());
    QCOMPARE(window->ui->widgetTitle->property("form").toString(), QStringLiteral("title"));
    QCOMPARE(window->ui->widgetTop->property("nav").toString(), QStringLiteral("top"));
    QCOMPARE(window->ui->stackedWidget->count(), 5);
    for (int i = 0; i < 5; ++i)
        QCOMPARE(window->ui->stackedWidget->widget(i)->objectName(), QStringLiteral("page%1").arg(i + 1));
    // With no address stored the window falls back to 0x16.
    QCOMPARE(window->batteryAddress, 0x16);
    QVERIFY(!window->isMaximised());
}

void MainWindowTest::titleBarShowsGlyphsAndLogo() {
    window = std::make_unique<UIDemo01>();
    const QList<QPair<QPushButton*, char16_t>> glyphs = {{window->ui->btnMenu_Min, IconHelper::GLYPH_MINUS},
                                                         {window->ui->btnMenu_Max, IconHelper::GLYPH_PLUS},
                                                         {window->ui->btnMenu_Close, IconHelper::GLYPH_CROSS},
                                                         {window->ui->btnMenu_Set, IconHelper::GLYPH_GEARS}};
    for (const auto& glyph : glyphs) {
        QCOMPARE(glyph.first->text(), QString(QChar(glyph.second)));
        // Font size and family are part of the check because the glyphs are private code points of
        // the icon font; another font would show them as empty boxes.
        QCOMPARE(glyph.first->font().pointSize(), 9);
        QCOMPARE(glyph.first->font().family(), QStringLiteral("FontAwesome"));
    }
    // isHidden() and not isVisible(): the window has not been shown, so isVisible() would be false
    // for each of its children, whereas isHidden() tells which one was hidden explicitly.
    QVERIFY(window->ui->btnMenu_Max->isHidden());
    QVERIFY(!window->ui->btnMenu_Set->isHidden());
    QVERIFY(!window->ui->labIco->pixmap(Qt::ReturnByValue).isNull());
    for (QToolButton* button : window->ui->widgetTop->findChildren<QToolButton*>()) {
        QVERIFY(button->isCheckable());
        QCOMPARE(button->iconSize(), QSize(32, 32));
        QVERIFY(!button->icon().isNull());
        QCOMPARE(button->toolButtonStyle(), Qt::ToolButtonTextUnderIcon);
    }
}

// The port name comes from the settings and is shown although nothing has opened the port here.
void MainWindowTest::statusRowShowsVersionPortAndClock() {
    store({{"PortName", "COM7"}});
    window = std::make_unique<UIDemo01>();
    QVERIFY2(QRegularExpression(
                 QStringLiteral(
                     "^Kelvane:1\\.0\\.0\\.10, Build Time:\\d\\d:\\d\\d:\\d\\d \\d{4}\\.\\d\\d\\.\\d\\d$"))
                 .match(window->ui->label_3->text())
                 .hasMatch(),
             qPrintable(window->ui->label_3->text()));
    QCOMPARE(window->ui->label->text(), QStringLiteral("COM7"));
    QCOMPARE(window->ui->label->alignment(), Qt::AlignCenter);
    QCOMPARE(window->ui->progressBar->format(), QStringLiteral("%v/%m"));
    QCOMPARE(window->ui->progressBar->value(), 0);
    // A time such as 09:57:02 takes eight places with its two colons.
    QCOMPARE(window->ui->lcdNumber->digitCount(), 8);
}

// The inputs have the form of the compiler's __DATE__ and __TIME__. __DATE__ pads a one-digit day
// with a blank, so "Jan  5 2025" has two blanks in the middle and must still come out as
// 2025.01.05. The December row covers the last month.
void MainWindowTest::buildStampFromCompilerTexts_data() {
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("stamp");

    QTest::newRow("two-digit day") << "Jun 20 2024"
                                   << "09:57:02"
                                   << "09:57:02 2024.06.20";
    QTest::newRow("one-digit day padded with a blank") << "Jan  5 2025"
                                                       << "23:59:59"
                                                       << "23:59:59 2025.01.05";
    QTest::newRow("december") << "Dec 31 1999"
                              << "00:00:00"
                              << "00:00:00 1999.12.31";
}

void MainWindowTest::buildStampFromCompilerTexts() {
    QFETCH(QString, date);
    QFETCH(QString, time);
    QFETCH(QString, stamp);
    QCOMPARE(buildinfo::buildStamp(date, time), stamp);
    QCOMPARE(buildinfo::versionText(QStringLiteral("Kelvane"), QStringLiteral("1.0.0.10"), stamp),
             QStringLiteral("Kelvane:1.0.0.10, Build Time:") + stamp);
}

// Only the parameter page ends a running cyclic read; the other four rows expect it to go on
// behind the new page.
void MainWindowTest::pageButtonsSwitchPages_data() {
    QTest::addColumn<QString>("button");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("stopsReading");

    QTest::newRow("battery information") << "btnMain" << 0 << false;
    QTest::newRow("parameter setting") << "btnConfig" << 1 << true;
    QTest::newRow("calibration") << "btnData" << 2 << false;
    QTest::newRow("upgrade") << "btnHelp" << 3 << false;
    QTest::newRow("history") << "btnHistory" << 4 << false;
}

void MainWindowTest::pageButtonsSwitchPages() {
    QFETCH(QString, button);
    QFETCH(int, page);
    QFETCH(bool, stopsReading);

    // A board that has not answered yet: the first read cycle is still on the line.
    PtyPair pty;
    QVERIFY(pty.isValid());
    store({{"PortName", pty.slavePath()}});
    window = std::make_unique<UIDemo01>();
    window->session->openStored();
    // Starting from the history page makes the other four rows a real change of page, the battery
    // page included, which is the one a new window shows. In the history row the click falls on
    // the page already in front.
    window->ui->btnHistory->click();
    window->startCyclicRead();
    // The pseudo-terminal never answers, so the cycle stays at its first request and the counts
    // below do not depend on timing.
    QVERIFY(window->session->link().isAwaitingReply());

    auto* clicked = window->ui->widgetTop->findChild<QToolButton*>(button);
    QVERIFY(clicked);
    clicked->click();

    QCOMPARE(window->ui->stackedWidget->currentIndex(), page);
    for (QToolButton* other : window->ui->widgetTop->findChildren<QToolButton*>())
        QCOMPARE(other->isChecked(), other == clicked);
    QCOMPARE(window->opMode == MODE_IDLE, stopsReading);
    QCOMPARE(window->pollTimer->isActive(), !stopsReading);
    // Leaving for the parameter page empties the queue. Otherwise all 20 requests remain, since no
    // reply has taken one off, and the bar stands at 0/20.
    QCOMPARE(window->session->link().queuedRequests(), stopsReading ? 0 : 20);
    QCOMPARE(window->ui->progressBar->format(),
             stopsReading ? QStringLiteral("0/100") : QStringLiteral("0/20"));
    // The bar is set back to its resting range of 0 to 100, not left at the 20 steps of the
    // abandoned cycle.
    if (stopsReading) {
        QCOMPARE(window->ui->progressBar->value(), 0);
        QCOMPARE(window->ui->progressBar->maximum(), 100);
    }
}

void MainWindowTest::maximiseTogglesGeometryAndDragging_data() {
    QTest::addColumn<bool>("byDoubleClick");
    QTest::newRow("maximise button") << false;
    QTest::newRow("double click on the title bar") << true;
}

void MainWindowTest::maximiseTogglesGeometryAndDragging() {
    QFETCH(bool, byDoubleClick);
    window = std::make_unique<UIDemo01>();
    window->move(40, 30);
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // Taken after the window is exposed, so that later moves by the platform do not make the
    // restored geometry differ from it.
    const QRect normal = window->geometry();
    // click() works on a hidden button as long as it is enabled, which matters because the
    // maximise button is hidden in the title bar.
    const auto toggle = [&] {
        if (byDoubleClick)
            QTest::mouseDClick(window->ui->widgetTitle, Qt::LeftButton, Qt::NoModifier, QPoint(400, 10));
        else
            window->ui->btnMenu_Max->click();
    };
    // Plays a whole drag from a point near the top edge. The grab point is fixed in global
    // coordinates before the press, so the window's own movement does not shift the target: an
    // offset of (25, 15) must move the window by just that much.
    const auto dragBy = [&](const QPoint& offset) {
        const QPoint grab = window->mapToGlobal(QPoint(600, 3));
        sendMouse(window.get(), QEvent::MouseButtonPress, grab, Qt::LeftButton);
        sendMouse(window.get(), QEvent::MouseMove, grab + offset, Qt::LeftButton);
        sendMouse(window.get(), QEvent::MouseButtonRelease, grab + offset, Qt::NoButton);
    };

    toggle();
    QVERIFY(window->isMaximised());
    // The offscreen screen (800 x 600) is smaller than the pages' minimum size.
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    QCOMPARE(window->pos(), available.topLeft());
    // expandedTo() takes the larger value for width and height separately, so a minimum width
    // above 800 wins over the screen's width while the height is judged on its own.
    QCOMPARE(window->size(), available.size().expandedTo(window->minimumSize()));
    QVERIFY(!window->property("canMove").toBool());
    const QPoint maximisedAt = window->pos();
    dragBy(QPoint(25, 15));
    // A maximised window must ignore the drag; canMove is false in this state.
    QCOMPARE(window->pos(), maximisedAt);

    toggle();
    QVERIFY(!window->isMaximised());
    QCOMPARE(window->geometry(), normal);
    QVERIFY(window->property("canMove").toBool());
    const QPoint restoredAt = window->pos();
    dragBy(QPoint(25, 15));
    QCOMPARE(window->pos(), restoredAt + QPoint(25, 15));
    // The window keeps its own maximised state and sets its geometry itself, so Qt's window state
    // must not carry the flag.
    QVERIFY(!window->windowState().testFlag(Qt::WindowMaximized));
}

// Escape rejects a QDialog by default, and here it must leave the window open. The close button
// afterwards shows that the window can still be closed.
void MainWindowTest::escapeDoesNotCloseTheProgram() {
    window = std::make_unique<UIDemo01>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    QTest::keyClick(window.get(), Qt::Key_Escape);
    QVERIFY(window->isVisible());
    window->ui->btnMenu_Close->click();
    QVERIFY(!window->isVisible());
}

void MainWindowTest::settingsMenuOffersFourEntries() {
    window = std::make_unique<UIDemo01>();
    answerMenuWith(QString());
    QCOMPARE(menuEntries, (QStringList{QStringLiteral("串口设置"), QStringLiteral("切换到英语"),
                                       QStringLiteral("保存诊断快照"), QStringLiteral("关于")}));
    QCOMPARE(menuIconsPresent, (QList<bool>{true, true, true, true}));
    // Leaving the menu without a choice must not lead to a further request.
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Dialogs::Kind::Menu);
}

void MainWindowTest::savingSettingsReopensAndReaddresses() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    window = std::make_unique<UIDemo01>();
    // The changes take effect through the click on save while the dialog is open; returning false
    // shows that they do not depend on the dialog being accepted afterwards. The path goes in as
    // edit text, so it need not be among the listed ports.
    onDialog = [&pty](QWidget* widget) {
        auto* dialog = qobject_cast<SPDialog*>(widget);
        if (!dialog)
            return false;
        dialog->ui->PortBox->setEditText(pty.slavePath());
        dialog->ui->AddrBox->setCurrentText(QStringLiteral("0x1e"));
        dialog->ui->buttonSave->click();
        return false;
    };
    answerMenuWith(QStringLiteral("串口设置"));

    // Request 0 is the menu, request 1 the settings dialog it opened.
    QCOMPARE(asked.size(), 2);
    QCOMPARE(asked[1].kind, Dialogs::Kind::Dialog);
    QCOMPARE(asked[1].title, QStringLiteral("设置"));
    QCOMPARE(window->batteryAddress, 0x1E);
    QCOMPARE(window->ui->label->text(), pty.slavePath());
    QVERIFY(window->session->link().IsOpen());
}

// The port may be another one now: a single read still waiting for its replies is over and the
// read buttons come back (only a cyclic read goes on).
void MainWindowTest::closingSettingsEndsASingleRead() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    store({{"PortName", pty.slavePath()}});
    window = std::make_unique<UIDemo01>();
    window->session->openStored();
    window->readOnce();
    QVERIFY(!window->findChild<QPushButton*>("pushButton_12")->isEnabled());
    // The dialog is closed at once without a change, because onDialog still gives its default
    // answer of false.
    window->openPortSettings();
    QVERIFY(!window->pollTimer->isActive());
    QCOMPARE(window->opMode, int(MODE_IDLE));
    QVERIFY(window->findChild<QPushButton*>("pushButton_12")->isEnabled());
    QCOMPARE(window->batteryAddress, 0x16);
}

void MainWindowTest::aboutEntryShowsTheAboutDialog() {
    window = std::make_unique<UIDemo01>();
    QString aboutText;
    onDialog = [&aboutText](QWidget* widget) {
        if (auto* about = qobject_cast<AboutDialog*>(widget))
            aboutText = about->ui->label->text();
        return true;
    };
    answerMenuWith(QStringLiteral("关于"));
    // The number is the application version set in initTestCase(), so both must agree.
    QCOMPARE(aboutText, QStringLiteral("Kelvane software 1.0.0.10"));
}

void MainWindowTest::languageSwitchesThereAndBack() {
    store({{"PortName", "COM7"}});
    window = std::make_unique<UIDemo01>();
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));

    answerMenuWith(QStringLiteral("切换到英语"));
    // Qt posts the language change to the top-level widgets, so the new texts appear only once the
    // event loop has run. That is why the first comparison after a switch waits and the following
    // ones need not.
    QTRY_COMPARE(window->ui->btnMain->text(), QStringLiteral("Battery"));
    QVERIFY(window->isEnglish());
    QCOMPARE(window->windowTitle(), QStringLiteral("Kelvane"));
    QCOMPARE(window->ui->btnConfig->text(), QStringLiteral("Parameters"));
    QCOMPARE(window->ui->btnData->text(), QStringLiteral("Calibration"));
    QCOMPARE(window->ui->btnHelp->text(), QStringLiteral("Upgrade"));
    QCOMPARE(window->ui->btnHistory->text(), QStringLiteral("History"));
    QCOMPARE(window->ui->btnMenu_Set->toolTip(), QStringLiteral("Settings"));
    // The glyph, the port name and the version line are not translated texts; setting the form's
    // texts anew must not overwrite them.
    QCOMPARE(window->ui->btnMenu_Set->text(), QString(QChar(IconHelper::GLYPH_GEARS)));
    QCOMPARE(window->ui->label->text(), QStringLiteral("COM7"));
    QVERIFY(window->ui->label_3->text().startsWith(QStringLiteral("Kelvane:1.0.0.10, Build Time:")));
    QCOMPARE(chineseTexts(*window), QStringList());

    // The page buttons still choose their pages by their translated texts.
    window->ui->btnConfig->click();
    QCOMPARE(window->ui->stackedWidget->currentIndex(), 1);
    QCOMPARE(window->opMode, int(MODE_IDLE));

    // The dialogs of the shell read English too.
    QStringList dialogChinese;
    // Gathers Chinese texts from the settings and the about dialog into one list, which is
    // compared once both have been shown.
    onDialog = [&dialogChinese](QWidget* widget) {
        dialogChinese << chineseTexts(*widget);
        return false;
    };
    answerMenuWith(QStringLiteral("Serial port settings"));
    answerMenuWith(QStringLiteral("About"));
    QCOMPARE(asked.last().title, QStringLiteral("About Kelvane"));
    QCOMPARE(dialogChinese, QStringList());
    window->confirmOperation();
    QCOMPARE(asked.last().text, QStringLiteral("Are you sure you want to do this?"));

    answerMenuWith(QStringLiteral("Switch to Chinese"));
    // These entries were recorded before the switch took effect and are therefore still English.
    QCOMPARE(menuEntries,
             (QStringList{QStringLiteral("Serial port settings"), QStringLiteral("Switch to Chinese"),
                          QStringLiteral("Save support snapshot"), QStringLiteral("About")}));
    QTRY_COMPARE(window->ui->btnMain->text(), QStringLiteral("电池信息"));
    QVERIFY(!window->isEnglish());
    QCOMPARE(window->ui->btnHistory->text(), QStringLiteral("历史记录"));
    QCOMPARE(window->ui->btnMenu_Set->toolTip(), QStringLiteral("设置"));
    QCOMPARE(window->ui->btnMenu_Close->text(), QString(QChar(IconHelper::GLYPH_CROSS)));
    // Opens the menu merely to read it: back in Chinese, the second entry must offer English
    // again.
    answerMenuWith(QString());
    QCOMPARE(menuEntries.at(1), QStringLiteral("切换到英语"));
}

void MainWindowTest::languageSwitchWithoutFilesChangesNothing() {
    QTemporaryDir empty;
    QWidget probe;
    int languageChanges = 0;
    // Counts the language changes that reach the probe and returns false, so the widget still
    // handles each event.
    struct Counter : QObject {
        int* count;
        explicit Counter(int* count) : count(count) {}
        bool eventFilter(QObject*, QEvent* event) override {
            if (event->type() == QEvent::LanguageChange)
                ++*count;
            return false;
        }
    } counter(&languageChanges);
    probe.installEventFilter(&counter);
    probe.show();

    {
        // With no translation file to be found, toggle() returns an empty path but still changes
        // the language it reports. No translator is installed, so no language change may be sent.
        LanguageSwitch language({empty.path()});
        QCOMPARE(language.toggle(), QString());
        QVERIFY(language.isEnglish());
        QCOMPARE(language.toggle(), QString());
        QVERIFY(!language.isEnglish());
        // Delivers posted events now; without this a count of 0 could just mean that the event was
        // still waiting.
        QCoreApplication::sendPostedEvents();
        QCOMPARE(languageChanges, 0);
    }
    {
        LanguageSwitch language;
        QVERIFY(language.toggle().endsWith(QStringLiteral("translations/en.qm")));
        QCOMPARE(QCoreApplication::translate("UIDemo01", "电池信息"), QStringLiteral("Battery"));
        QVERIFY(language.toggle().endsWith(QStringLiteral("translations/cn.qm")));
        QCOMPARE(QCoreApplication::translate("UIDemo01", "电池信息"), QStringLiteral("电池信息"));
        // The block is left in English on purpose: the check after it then proves that the
        // destructor takes the translator out again, since the source text comes back.
        QVERIFY(language.toggle().endsWith(QStringLiteral("translations/en.qm")));
    }
    QCOMPARE(QCoreApplication::translate("UIDemo01", "电池信息"), QStringLiteral("电池信息"));
}

void MainWindowTest::languageFilesInTheWorkingDirectoryComeFirst() {
    QTemporaryDir work;
    QVERIFY(QDir(work.path()).mkdir(QStringLiteral("translations")));
    // Only en.qm is copied. The English file must then come from the working directory, while the
    // Chinese one is still found beside the program, so the search falls back file by file.
    const QString shipped = QCoreApplication::applicationDirPath() + QStringLiteral("/translations/en.qm");
    QVERIFY(QFile::copy(shipped, work.filePath(QStringLiteral("translations/en.qm"))));
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
    {
        LanguageSwitch language;
        QCOMPARE(language.toggle(), QStringLiteral("./translations/en.qm"));
        QVERIFY(language.toggle().startsWith(QCoreApplication::applicationDirPath()));
    }
    // The current directory belongs to the whole process and the temporary one is about to be
    // deleted, so the tests that follow need the old one back.
    QDir::setCurrent(previous);
}

// The result is 0 for yes and 1 for no, the reverse of a truth value: a caller writing if
// (confirmOperation()) would act on a refusal.
void MainWindowTest::confirmOperationAnswers_data() {
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<int>("result");
    QTest::newRow("确定") << true << 0;
    QTest::newRow("取消, Escape or close") << false << 1;
}

void MainWindowTest::confirmOperationAnswers() {
    QFETCH(bool, accepted);
    QFETCH(int, result);
    window = std::make_unique<UIDemo01>();
    Dialogs::setResponder([&](const Dialogs::Request& request) {
        asked << request;
        return Dialogs::Answer{accepted, QString()};
    });
    QCOMPARE(window->confirmOperation(), result);
    QCOMPARE(asked.size(), 1);
    QCOMPARE(asked[0].kind, Dialogs::Kind::Question);
    QCOMPARE(asked[0].text, QStringLiteral("确定要进行此操作吗?"));
}

void MainWindowTest::lostPortIsShown() {
    store({{"PortName", "/dev/ttyUSB0"}});
    window = std::make_unique<UIDemo01>();
    // The signal is emitted by hand; no port needs to be open for the row to show the loss.
    emit window->session->link().PortLostEvent(QStringLiteral("/dev/ttyUSB0"));
    QCOMPARE(window->ui->label->text(), QStringLiteral("/dev/ttyUSB0 串口已关闭"));
}

// No device has a name of 10,000 characters, but a stored setting can: the status row shows it
// elided in the middle, and the window keeps the width it has with a short name.
void MainWindowTest::longStoredPortNameKeepsTheWindowsWidth() {
    store({{"PortName", "COM7"}});
    window = std::make_unique<UIDemo01>();
    window->show();
    const int width = window->width();
    const QString longName = "/dev/serial/by-id/" + QString(10000, 'x') + "-port0";
    store({{"PortName", longName}});
    window = std::make_unique<UIDemo01>();
    window->show();

    QCOMPARE(window->width(), width);
    const QString shown = window->ui->label->text();
    // The stored name has 18 + 10000 + 6 = 10024 characters. The limit includes the one ellipsis,
    // and both ends of the name must survive because they tell ports apart.
    QCOMPARE(shown.size(), PortOpenMessages::SHOWN_NAME_LENGTH);
    QVERIFY2(shown.startsWith("/dev/serial/by-id/xxx") && shown.endsWith(QString("xxx-port0")),
             qPrintable(shown));
    QCOMPARE(shown.count(QChar(0x2026)), 1);

    emit window->session->link().PortLostEvent(longName);
    // Forces the layout to take in the longer text now; otherwise the width would be compared
    // before the label could have widened the window.
    window->layout()->activate();
    QCOMPARE(window->ui->label->text(), shown + QStringLiteral(" 串口已关闭"));
    QCOMPARE(window->width(), width);
}

// Until the other program lets the port go; opening it then shows the port's name again.
void MainWindowTest::statusRowExplainsAPortInUse() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    auto holder = std::make_unique<SerialPortManager>();
    QVERIFY(holder->openPort(pty.slavePath(), SerialParameters()));
    window = std::make_unique<UIDemo01>();
    const QString inUse = pty.slavePath() + QStringLiteral(" 正被其他程序占用");
    QString shownMeanwhile;
    // The save click fails to open the port, as holder has it, and the warning is answered within
    // that same click. The text is read before holder is released; the open button then tries
    // again with the port free.
    onDialog = [&](QWidget* widget) {
        auto* dialog = qobject_cast<SPDialog*>(widget);
        dialog->ui->PortBox->setEditText(pty.slavePath());
        dialog->ui->buttonSave->click();
        shownMeanwhile = window->ui->label->text();
        holder.reset();
        dialog->ui->btnOpen->click();
        return false;
    };
    answerMenuWith(QStringLiteral("串口设置"));

    QCOMPARE(shownMeanwhile, inUse);
    // Request 0 is the menu, 1 the dialog and 2 the warning raised from inside it.
    QCOMPARE(asked[2].kind, Dialogs::Kind::Warning);
    QCOMPARE(asked[2].text, inUse);
    QVERIFY(window->session->link().IsOpen());
    QCOMPARE(window->ui->label->text(), pty.slavePath());
}

void MainWindowTest::receivedBytesReachTheLink() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    store({{"PortName", pty.slavePath()}});
    window = std::make_unique<UIDemo01>();
    window->session->openStored();
    QVERIFY(window->session->link().IsOpen());
    // Each closing of the settings dialog connects the receive handler again.
    window->openPortSettings();
    window->openPortSettings();
    // Created after both dialogs, so it sees what the repeated connecting leads to: one reply on
    // the line must be reported once, not once per connection.
    QSignalSpy replies(&window->session->link(), &SerialPortManager::callback);

    // Two equal requests are queued, so that the second can be answered in one piece after the
    // first was answered in two.
    window->session->link().ReadVersion(0x16);
    window->session->link().ReadVersion(0x16);
    window->session->link().StartSend();
    const QByteArray request = protocol::buildFrame(0x16, CMD_READ_VERSION, QByteArray(1, '\0'));
    const QByteArray reply = replyframes::versionReply("KLV-1");

    QVERIFY(pty.answerBarrier());
    QCOMPARE(pty.readFromProgram(request.size(), 10000), request);
    pty.send(reply.left(5));
    // Five bytes are no complete frame: they must stay in the buffer without a report. The rest
    // then completes the same frame, which has to come out byte for byte as sent.
    QTRY_COMPARE(window->session->link().pendingBytes(), 5);
    pty.send(reply.mid(5));
    QTRY_COMPARE(replies.count(), 1);
    QCOMPARE(replies[0][0].value<Reply>().command, uint8_t(CMD_READ_VERSION));
    QCOMPARE(replies[0][0].value<Reply>().frame.toHex(), reply.toHex());

    // The second request must reach the line after the first reply was taken; once it is answered
    // too, the queue is empty.
    QCOMPARE(pty.readFromProgram(request.size(), 10000), request);
    pty.send(reply);
    QTRY_COMPARE(replies.count(), 2);
    QCOMPARE(window->session->link().queuedRequests(), 0);
}

// The generated .moc is included below because the class with Q_OBJECT is declared in this source
// file rather than in a header.
QTEST_MAIN(MainWindowTest)
#include "tst_main_window.moc"
