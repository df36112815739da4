#include "app/operation_status.h"
#include "app/spdialog.h"
#include "app/uidemo01.h"
#include "link/serial_port_manager.h"
#include "session/board_session.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include "support/board_window.h"
#include "support/pty_pair.h"
#include "support/sim_process.h"
#include "ui_spdialog.h"
#include "ui_uidemo01.h"

#include <QSerialPortInfo>
#include <QSettings>
#include <QSignalSpy>
#include <QTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Nine addresses asked once each, eight of them silent for a reply timeout.
constexpr int SCAN_TIMEOUT_MS = 30000;
// Longest wait for a reply to reach the window, both when cyclic reading starts and when it has to
// go on after the dialog.
constexpr int REPLY_WAIT_MS = 10000;

// The caller owns the result. Tests open a new object for each check, so they compare what was
// stored and not what the dialog holds in its widgets.
QSettings* openStore() {
    return new QSettings(settingsstore::organisation(), settingsstore::applicationName());
}

// Replaces the whole store, so the map given is its entire content and an empty map leaves no
// keys. The sync writes the values out before a dialog or manager reads them.
void store(const QVariantMap& values) {
    std::unique_ptr<QSettings> settings(openStore());
    settings->clear();
    for (auto it = values.cbegin(); it != values.cend(); ++it)
        settings->setValue(it.key(), it.value());
    settings->sync();
}

// Collects toasts at any depth below the parent. Tests compare the whole list, so a second,
// unexpected toast fails them as well.
QStringList toastTexts(const QWidget& parent) {
    QStringList texts;
    for (const Toast* toast : parent.findChildren<Toast*>())
        texts << toast->text();
    return texts;
}

} // namespace

class SPDialogTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void showsTheStoredSettings_data();
    void showsTheStoredSettings();
    void listsThePortsPresent();
    void looksAsAsked();
    void refusesToSaveWithoutPort();
    void savesWhatItShows_data();
    void savesWhatItShows();
    void cancelStoresNothing();
    void openButtonUsesTheStoredSettings();
    void openButtonClosesAnOpenPort();
    void openFailureIsExplained_data();
    void openFailureIsExplained();
    void scanMarksTheAddressesThatAnswered();
    void scanRefusesAPortThatIsNotThere_data();
    void scanRefusesAPortThatIsNotThere();
    void windowPortIsAsBeforeTheDialog_data();
    void windowPortIsAsBeforeTheDialog();

private:
    BoardSession session;
    SerialPortManager& manager = session.link();
    QStringList warnings;
};

void SPDialogTest::init() {
    store({});
    warnings.clear();
    Dialogs::setResponder([this](const Dialogs::Request& request) {
        if (request.kind == Dialogs::Kind::Warning)
            warnings << request.text;
        return Dialogs::Answer{true, QString()};
    });
}

void SPDialogTest::cleanup() {
    session.close();
    Dialogs::setResponder({});
}

void SPDialogTest::showsTheStoredSettings_data() {
    QTest::addColumn<QVariantMap>("stored");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("bits");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("stop");
    QTest::addColumn<int>("interval");
    QTest::addColumn<QString>("address");

    // With nothing stored the interval is 2, the lowest value of the spin box. That differs from
    // the 3 shown when a stored interval is out of range.
    QTest::newRow("empty store") << QVariantMap() << ""
                                 << "9600"
                                 << "8"
                                 << "None"
                                 << "1" << 2 << "0x16";
    QTest::newRow("every value in its list")
        << QVariantMap{{"PortName", "COM3"}, {"BaudRate", "57600"}, {"DataBits", "7"}, {"Parity", "Even"},
                       {"StopBits", "2"},    {"Interval", 10},      {"BaAddr", 0x17}}
        << "COM3"
        << "57600"
        << "7"
        << "Even"
        << "2" << 10 << "0x17";
    // Each value is just not offered: 0x1F is one above the last address, 0x1e, and -4 lies below
    // the smallest interval. The lists fall back to their initial entry, while the interval
    // becomes 3.
    QTest::newRow("unknown values keep the initial choice")
        << QVariantMap{{"BaudRate", "4800"}, {"DataBits", "5"}, {"Parity", "Mark"},
                       {"StopBits", "1.5"},  {"Interval", -4},  {"BaAddr", 0x1F}}
        << ""
        << "9600"
        << "8"
        << "None"
        << "1" << 3 << "0x16";
    QTest::newRow("38400 stored by hand shows 9600") << QVariantMap{{"BaudRate", "38400"}} << ""
                                                     << "9600"
                                                     << "8"
                                                     << "None"
                                                     << "1" << 2 << "0x16";
    // The store holds a plain number and the list shows hexadecimal text: 30 is 0x1e, the last
    // entry.
    QTest::newRow("address 30 shows 0x1e") << QVariantMap{{"BaAddr", 30}} << ""
                                           << "9600"
                                           << "8"
                                           << "None"
                                           << "1" << 2 << "0x1e";
    // One below 0x16, the first address offered, so the list stays on its first entry.
    QTest::newRow("address below the range") << QVariantMap{{"BaAddr", 0x15}} << ""
                                             << "9600"
                                             << "8"
                                             << "None"
                                             << "1" << 2 << "0x16";
    // The port box is editable, so a stored name that matches no entry is still shown as it was
    // typed.
    QTest::newRow("typed port name not in the list")
        << QVariantMap{{"PortName", "/dev/ttyUSB7"}} << "/dev/ttyUSB7"
        << "9600"
        << "8"
        << "None"
        << "1" << 2 << "0x16";
    // An interval out of range is replaced by the poll default, which the dialog shows.
    QTest::newRow("interval above the range") << QVariantMap{{"Interval", 123456}} << ""
                                              << "9600"
                                              << "8"
                                              << "None"
                                              << "1" << 3 << "0x16";
}

void SPDialogTest::showsTheStoredSettings() {
    QFETCH(QVariantMap, stored);
    QFETCH(QString, port);
    QFETCH(QString, baud);
    QFETCH(QString, bits);
    QFETCH(QString, parity);
    QFETCH(QString, stop);
    QFETCH(int, interval);
    QFETCH(QString, address);

    store(stored);
    SPDialog dialog(nullptr, session);
    QCOMPARE(dialog.ui->PortBox->currentText(), port);
    QCOMPARE(dialog.ui->BaudBox->currentText(), baud);
    QCOMPARE(dialog.ui->BitBox->currentText(), bits);
    QCOMPARE(dialog.ui->ParityBox->currentText(), parity);
    QCOMPARE(dialog.ui->StopBox->currentText(), stop);
    QCOMPARE(dialog.ui->spinBox->value(), interval);
    QCOMPARE(dialog.ui->AddrBox->currentText(), address);
}

void SPDialogTest::listsThePortsPresent() {
    QStringList present;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        present << info.portName();
    SPDialog dialog(nullptr, session);
    QStringList listed;
    for (int i = 0; i < dialog.ui->PortBox->count(); ++i) {
        listed << dialog.ui->PortBox->itemText(i);
        const QString toolTip = dialog.ui->PortBox->itemData(i, Qt::ToolTipRole).toString();
        const QString device = QSerialPortInfo::availablePorts().at(i).systemLocation();
        QVERIFY2(toolTip.startsWith(QStringLiteral("设备: ") + device), qPrintable(toolTip));
    }
    QCOMPARE(listed, present);
    QVERIFY(dialog.ui->PortBox->isEditable());
}

void SPDialogTest::looksAsAsked() {
    SPDialog dialog(nullptr, session);
    QCOMPARE(dialog.windowTitle(), QStringLiteral("设置"));
    QCOMPARE(dialog.size(), QSize(371, 394));
    QCOMPARE(dialog.minimumSize(), dialog.maximumSize());
    QCOMPARE(dialog.ui->spinBox->minimum(), 2);
    QCOMPARE(dialog.ui->spinBox->maximum(), 99999);
    QCOMPARE(dialog.ui->AddrBox->count(), 9);
    QCOMPARE(dialog.ui->AddrBox->itemText(8), QStringLiteral("0x1e"));
    QCOMPARE(dialog.ui->btnOpen->text(), QStringLiteral("打开"));
    QCOMPARE(dialog.ui->buttonSave->text(), QStringLiteral("保存"));
    QCOMPARE(dialog.ui->buttonCancel->text(), QStringLiteral("取消"));
    QVERIFY(!dialog.ui->buttonSave->icon().isNull());
}

void SPDialogTest::refusesToSaveWithoutPort() {
    SPDialog dialog(nullptr, session);
    QSignalSpy changed(&dialog, &SPDialog::comChanged);
    dialog.ui->BaudBox->setCurrentText(QStringLiteral("57600"));
    dialog.ui->buttonSave->click();

    QCOMPARE(changed.count(), 0);
    QCOMPARE(toastTexts(dialog), QStringList{QStringLiteral("无串口")});
    std::unique_ptr<QSettings> settings(openStore());
    QVERIFY(settings->allKeys().isEmpty());
}

void SPDialogTest::savesWhatItShows_data() {
    QTest::addColumn<QString>("port");
    QTest::addColumn<int>("addressIndex");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<int>("interval");
    QTest::addColumn<int>("storedAddress");

    // The address is stored as a number, 22 plus the index: index 8 gives 30, index 0 gives 22 and
    // index 3 gives 25. The intervals 2 and 99999 in the next rows are the two ends of the spin
    // box range.
    QTest::newRow("0x1e stored as 30") << "COM4" << 8 << "Odd" << 5 << 30;
    QTest::newRow("typed non-COM name") << "/dev/ttyUSB0" << 0 << "None" << 2 << 22;
    QTest::newRow("lower-case com") << "com9" << 3 << "Even" << 99999 << 25;
}

void SPDialogTest::savesWhatItShows() {
    QFETCH(QString, port);
    QFETCH(int, addressIndex);
    QFETCH(QString, parity);
    QFETCH(int, interval);
    QFETCH(int, storedAddress);

    SPDialog dialog(nullptr, session);
    QSignalSpy changed(&dialog, &SPDialog::comChanged);
    dialog.ui->PortBox->setEditText(port);
    dialog.ui->AddrBox->setCurrentIndex(addressIndex);
    dialog.ui->ParityBox->setCurrentText(parity);
    dialog.ui->spinBox->setValue(interval);
    dialog.ui->BaudBox->setCurrentText(QStringLiteral("19200"));
    dialog.ui->buttonSave->click();

    QCOMPARE(changed.count(), 1);
    QCOMPARE(toastTexts(dialog), QStringList{QStringLiteral("保存成功")});
    std::unique_ptr<QSettings> settings(openStore());
    QCOMPARE(settings->value("PortName").toString(), port);
    QCOMPARE(settings->value("BaudRate").toString(), QStringLiteral("19200"));
    QCOMPARE(settings->value("DataBits").toString(), QStringLiteral("8"));
    QCOMPARE(settings->value("StopBits").toString(), QStringLiteral("1"));
    QCOMPARE(settings->value("Parity").toString(), parity);
    QCOMPARE(settings->value("Interval").toInt(), interval);
    QCOMPARE(settings->value("BaAddr").toInt(), storedAddress);

    SPDialog reopened(nullptr, session);
    QCOMPARE(reopened.ui->PortBox->currentText(), port);
    QCOMPARE(reopened.ui->AddrBox->currentIndex(), addressIndex);
}

void SPDialogTest::cancelStoresNothing() {
    SPDialog dialog(nullptr, session);
    dialog.show();
    dialog.ui->PortBox->setEditText(QStringLiteral("COM1"));
    dialog.ui->buttonCancel->click();
    QVERIFY(!dialog.isVisible());
    QCOMPARE(dialog.result(), int(QDialog::Rejected));
    std::unique_ptr<QSettings> settings(openStore());
    QVERIFY(settings->allKeys().isEmpty());
}

void SPDialogTest::openButtonUsesTheStoredSettings() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    store({{"PortName", pty.slavePath()}});

    SPDialog dialog(nullptr, session);
    QCOMPARE(dialog.ui->btnOpen->text(), QStringLiteral("打开"));
    dialog.ui->PortBox->setEditText(QStringLiteral("/dev/kelvane-no-such-port"));
    dialog.ui->btnOpen->click();

    QVERIFY(manager.IsOpen());
    QCOMPARE(manager.transport().name(), pty.slavePath());
    QCOMPARE(dialog.ui->btnOpen->text(), QStringLiteral("关闭"));
    session.close();
}

void SPDialogTest::openButtonClosesAnOpenPort() {
    PtyPair pty;
    QVERIFY(pty.isValid());
    store({{"PortName", pty.slavePath()}});
    session.openStored();
    QVERIFY(manager.IsOpen());

    SPDialog dialog(nullptr, session);
    QCOMPARE(dialog.ui->btnOpen->text(), QStringLiteral("关闭"));
    dialog.ui->btnOpen->click();
    QVERIFY(!manager.IsOpen());
    QCOMPARE(dialog.ui->btnOpen->text(), QStringLiteral("打开"));
}

void SPDialogTest::openFailureIsExplained_data() {
    QTest::addColumn<QString>("situation");
    QTest::addColumn<QString>("button");
    QTest::addColumn<QString>("warning");

    // The texts carry %1 for the port, which is filled in at the comparison because the
    // pseudo-terminal path is known only when the row runs.
    const QString inUse = QStringLiteral("%1 正被其他程序占用");
    QTest::newRow("held by another link, open") << "held"
                                                << "open" << inUse;
    QTest::newRow("held by another link, save") << "held"
                                                << "save" << inUse;
    QTest::newRow("no access, open")
        << "denied"
        << "open" << QStringLiteral("无权读写 %1：请运行 sudo usermod -aG dialout $USER，然后重新登录");
    // An empty text means that no warning may appear; the port simply stays closed.
    QTest::newRow("missing device stays quiet") << "missing"
                                                << "open" << QString();
}

void SPDialogTest::openFailureIsExplained() {
    QFETCH(QString, situation);
    QFETCH(QString, button);
    QFETCH(QString, warning);
    PtyPair pty;
    QVERIFY(pty.isValid());
    QString port = pty.slavePath();
    SerialPortManager holder;
    if (situation == QLatin1String("held")) {
        QVERIFY(holder.openPort(port, SerialParameters()));
    } else if (situation == QLatin1String("denied")) {
        if (::geteuid() == 0)
            QSKIP("root opens a device whatever its mode");
        QVERIFY(::chmod(QFile::encodeName(port).constData(), 0) == 0);
    } else {
        port = QStringLiteral("/dev/ttyUSB-kelvane-missing");
    }
    store({{"PortName", port}});

    SPDialog dialog(nullptr, session);
    (button == QLatin1String("save") ? dialog.ui->buttonSave : dialog.ui->btnOpen)->click();
    QVERIFY(!manager.IsOpen());
    QCOMPARE(dialog.ui->btnOpen->text(), QStringLiteral("打开"));
    QCOMPARE(warnings, warning.isEmpty() ? QStringList() : QStringList{warning.arg(port)});
}

// The window's port is given up for the scan and opened again after it; nothing is stored.
void SPDialogTest::scanMarksTheAddressesThatAnswered() {
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    SimProcess sim({"--address", "0x19"});
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    store({{"PortName", sim.portPath()}});
    session.openStored();
    QVERIFY(manager.IsOpen());
    SPDialog dialog(nullptr, session);

    dialog.ui->btnScan->click();
    QVERIFY(!dialog.ui->btnScan->isEnabled());
    QTRY_VERIFY_WITH_TIMEOUT(dialog.ui->btnScan->isEnabled(), 30000);

    for (int index = 0; index < dialog.ui->AddrBox->count(); ++index) {
        const bool answered = dialog.ui->AddrBox->itemText(index) == QLatin1String("0x19");
        QCOMPARE(dialog.ui->AddrBox->itemData(index, Qt::FontRole).value<QFont>().bold(), answered);
        QCOMPARE(dialog.ui->AddrBox->itemData(index, Qt::ToolTipRole).toString().startsWith("KLV-BMS-2.3.1"),
                 answered);
    }
    QVERIFY(warnings.isEmpty());
    QVERIFY(manager.IsOpen());
    std::unique_ptr<QSettings> settings(openStore());
    QCOMPARE(settings->allKeys(), QStringList{"PortName"});
}

void SPDialogTest::scanRefusesAPortThatIsNotThere_data() {
    QTest::addColumn<QString>("shown");
    QTest::addColumn<QString>("warning");

    const QString noPort = QStringLiteral("未选择串口：请在列表中选择或输入串口，然后再扫描");
    const QString missing = QStringLiteral("%1 不存在：请检查串口名称和连接，或在列表中选择其他串口");
    QTest::newRow("no port chosen") << QString() << noPort;
    // Blanks alone count as no port, with the same text as an empty box.
    QTest::newRow("only blanks") << "  " << noPort;
    QTest::newRow("no such path") << "/dev/ttyUSB-kelvane-missing"
                                  << missing.arg("/dev/ttyUSB-kelvane-missing");
    // A bare system name is looked up under /dev, and the warning names that full path:
    // ttyKELVANE9 becomes /dev/ttyKELVANE9.
    QTest::newRow("no such system name") << "ttyKELVANE9" << missing.arg("/dev/ttyKELVANE9");
}

// Nothing is tried: the window's port stays open and the scan button stays on.
void SPDialogTest::scanRefusesAPortThatIsNotThere() {
    QFETCH(QString, shown);
    QFETCH(QString, warning);
    PtyPair pty;
    QVERIFY(pty.isValid());
    store({{"PortName", pty.slavePath()}});
    session.openStored();
    QVERIFY(manager.IsOpen());
    SPDialog dialog(nullptr, session);

    dialog.ui->PortBox->setEditText(shown);
    dialog.ui->btnScan->click();

    QCOMPARE(warnings, QStringList{warning});
    QVERIFY(dialog.ui->btnScan->isEnabled());
    QVERIFY(manager.IsOpen());
}

void SPDialogTest::windowPortIsAsBeforeTheDialog_data() {
    QTest::addColumn<bool>("openBefore");
    QTest::addColumn<bool>("scan");
    QTest::addColumn<QString>("ending");

    QTest::newRow("cancel while the scan runs") << true << true << "cancel";
    QTest::newRow("close button while the scan runs") << true << true << "close";
    QTest::newRow("Escape while the scan runs") << true << true << "escape";
    // After its click on save, this row falls through to the cancel click, which ends the dialog
    // while the scan may still be running.
    QTest::newRow("save while the scan runs, then cancel") << true << true << "save";
    // Here nothing is clicked to end the dialog: the responder just returns while the scan is
    // still on.
    QTest::newRow("answered while the scan runs") << true << true << "answer";
    QTest::newRow("scan finished, then cancel") << true << true << "finish";
    QTest::newRow("cancel without a scan") << true << false << "cancel";
    // The scan opens the port for itself, so this row checks that a port closed before is closed
    // again afterwards.
    QTest::newRow("closed before, cancel while the scan runs") << false << true << "cancel";
}

// The real window on the simulated board, reading cyclically when its port is open; the dialog
// scans the bus on the same port and ends in each way it can.
void SPDialogTest::windowPortIsAsBeforeTheDialog() {
    QFETCH(bool, openBefore);
    QFETCH(bool, scan);
    QFETCH(QString, ending);
    if (!SimProcess::isAvailable())
        QSKIP("kelvane-board-sim is not built");
    SimProcess sim;
    QVERIFY2(sim.start(), qPrintable(sim.error()));
    const std::unique_ptr<UIDemo01> window = windowOnPort(sim.portPath());
    QSignalSpy replies(&window->session->link(), &SerialPortManager::callback);
    if (openBefore) {
        window->session->openStored();
        window->startCyclicRead();
        QVERIFY(replies.wait(REPLY_WAIT_MS));
    }

    bool scanRan = false;
    bool scanEndedInTime = true;
    Dialogs::setResponder([&](const Dialogs::Request& request) {
        auto* dialog = qobject_cast<SPDialog*>(request.widget);
        if (!dialog) {
            warnings << request.text;
            return Dialogs::Answer{true, QString()};
        }
        dialog->show();
        if (scan) {
            dialog->ui->btnScan->click();
            scanRan = !dialog->ui->btnScan->isEnabled();
        }
        if (ending == QLatin1String("finish"))
            scanEndedInTime =
                QTest::qWaitFor([dialog] { return dialog->ui->btnScan->isEnabled(); }, SCAN_TIMEOUT_MS);
        if (ending == QLatin1String("save"))
            dialog->ui->buttonSave->click();
        if (ending == QLatin1String("close"))
            dialog->close();
        else if (ending == QLatin1String("escape"))
            QTest::keyClick(dialog, Qt::Key_Escape);
        else if (ending != QLatin1String("answer"))
            dialog->ui->buttonCancel->click();
        return Dialogs::Answer{false, QString()};
    });
    window->openPortSettings();

    QCOMPARE(scanRan, scan);
    QVERIFY(scanEndedInTime);
    QVERIFY(warnings.isEmpty());
    QCOMPARE(window->session->link().IsOpen(), openBefore);
    QCOMPARE(window->operation->isCyclicReading(), openBefore);
    replies.clear();
    if (openBefore)
        QVERIFY(replies.wait(REPLY_WAIT_MS));
    QCOMPARE(window->ui->label->text(), sim.portPath());
}

QTEST_MAIN(SPDialogTest)
#include "tst_spdialog.moc"
