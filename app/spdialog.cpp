/*
 * Shows the stored connection settings, saves the edited ones, opens or closes the window's port
 * and scans a bus through a temporary session of its own. A scan first closes the window's
 * session, and windowPortLent remembers whether that session had been open. Saving, opening or
 * closing the port and every end of the dialog go through endScan() first, so the code after it
 * deals with the window's own port again and not with the scan's.
 */
#include "app/spdialog.h"

#include "app/port_open_messages.h"
#include "session/board_session.h"
#include "session/bus_scan.h"
#include "widgets/dialogs.h"
#include "widgets/toast.h"

#include "ui_spdialog.h"

#include <QFileInfo>
#include <QSerialPortInfo>
#include <algorithm>
#include <utility>

namespace {

// Selects the item showing text; no match leaves the selection as it is.
void selectText(QComboBox* box, const QString& text) {
    const int index = box->findText(text, Qt::MatchExactly);
    if (index >= 0)
        box->setCurrentIndex(index);
}

} // namespace

SPDialog::SPDialog(QWidget* parent, BoardSession& session)
    : QDialog(parent), ui(new Ui::SPDialog), session(session) {
    ui->setupUi(this);
    setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(371, 394);
    // These defaults come before showStored(), which leaves a box alone when no item matches the
    // stored text. The port list is also filled earlier, because fillPortList() clears the port
    // text.
    ui->BaudBox->setCurrentText(QStringLiteral("9600"));
    ui->BitBox->setCurrentText(QStringLiteral("8"));
    ui->AddrBox->setCurrentIndex(0);
    showOpenState();
    fillPortList();
    showStored(ConnectionSettings::load());
    connect(ui->buttonSave, &QPushButton::clicked, this, &SPDialog::onSave);
    connect(ui->btnOpen, &QPushButton::clicked, this, &SPDialog::onOpenOrClose);
    connect(ui->buttonCancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->btnScan, &QPushButton::clicked, this, &SPDialog::scanBus);
}

SPDialog::~SPDialog() {
    // Has to precede the delete, since endScan() still updates the buttons in ui.
    endScan();
    delete ui;
}

void SPDialog::done(int result) {
    // The base call hides the dialog and lets exec() return; with the scan ended before it, the
    // caller finds the window's port already given back.
    endScan();
    QDialog::done(result);
}

void SPDialog::fillPortList() {
    ui->PortBox->clear();
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    for (const QSerialPortInfo& port : ports) {
        ui->PortBox->addItem(port.portName());
        ui->PortBox->setItemData(ui->PortBox->count() - 1, portToolTip(port), Qt::ToolTipRole);
    }
    // A combo box selects the first item added to it while empty; clearing the text keeps that
    // port from looking like the user's choice.
    ui->PortBox->setEditText(QString());
}

QString SPDialog::portToolTip(const QSerialPortInfo& port) const {
    // In the order of PortDetail.
    const QStringList labels = {tr("设备"),   tr("描述"),        tr("制造商"),
                                tr("序列号"), tr("USB 厂商 ID"), tr("USB 产品 ID")};
    // The number of each detail picks its label, so a new PortDetail needs a label at the same
    // position or the index runs past the list.
    return portdetails::describe(
        portdetails::of(port), [&labels](PortDetail detail) { return labels.at(static_cast<int>(detail)); },
        QStringLiteral("\n"));
}

void SPDialog::showStored(const ConnectionSettings& stored) {
    selectText(ui->BaudBox, stored.baudRate);
    ui->PortBox->setEditText(stored.portName);
    selectText(ui->BitBox, stored.dataBits);
    selectText(ui->StopBox, stored.stopBits);
    selectText(ui->ParityBox, stored.parity);
    ui->spinBox->setValue(stored.interval);
    ui->checkReadOnly->setChecked(stored.readOnly);
    // Item 0 stands for MIN_ADDRESS. A stored address outside the list leaves the item chosen by
    // the constructor; shownSettings() does the reverse sum.
    const int addressIndex = stored.batteryAddress - protocol::MIN_ADDRESS;
    if (addressIndex >= 0 && addressIndex < ui->AddrBox->count())
        ui->AddrBox->setCurrentIndex(addressIndex);
}

ConnectionSettings SPDialog::shownSettings() const {
    ConnectionSettings shown;
    shown.portName = ui->PortBox->currentText();
    shown.baudRate = ui->BaudBox->currentText();
    shown.dataBits = ui->BitBox->currentText();
    shown.stopBits = ui->StopBox->currentText();
    shown.parity = ui->ParityBox->currentText();
    shown.interval = ui->spinBox->value();
    shown.batteryAddress = ui->AddrBox->currentIndex() + protocol::MIN_ADDRESS;
    shown.readOnly = ui->checkReadOnly->isChecked();
    return shown;
}

void SPDialog::SaveComConfig() {
    // With no port named, nothing is stored and comChanged() is not emitted.
    if (ui->PortBox->currentText().isEmpty()) {
        showToast(tr("无串口"));
        return;
    }
    shownSettings().save();
    // Emitted after save(), so a listener that loads the settings gets the new values.
    emit comChanged();
    showToast(tr("保存成功"));
}

void SPDialog::onSave() {
    endScan();
    SaveComConfig();
    if (!session.isOpen())
        session.openStored();
    showOpenState();
    explainOpenFailure();
}

void SPDialog::onOpenOrClose() {
    // If the scan had borrowed an open port, this reopens it, and the click then closes it.
    // Without this step the click would find the window's session closed and try to open it during
    // the scan.
    endScan();
    if (session.isOpen())
        session.close();
    else
        session.openStored();
    showOpenState();
    explainOpenFailure();
}

void SPDialog::explainOpenFailure() {
    if (session.isOpen())
        return;
    // The name is taken from the stored settings, since the text in the port box may not have been
    // saved. An empty text means there is nothing to tell.
    const QString text = PortOpenMessages::text(session.openFailure(), ConnectionSettings::load().portName);
    if (!text.isEmpty())
        Dialogs::warning(this, text);
}

void SPDialog::scanBus() {
    // The scan works with the values on display, whether or not they have been saved.
    const ConnectionSettings shown = shownSettings();
    const QString refusal = scanRefusal(shown.portName);
    if (!refusal.isEmpty()) {
        Dialogs::warning(this, refusal);
        return;
    }
    // Noted before close(), because afterwards endScan() could not tell whether there is a port to
    // reopen. The window's port is closed even when the scan goes to another one.
    windowPortLent = session.isOpen();
    if (windowPortLent)
        session.close();
    scanSession = new BoardSession(this);
    QString reason;
    if (!scanSession->open(shown.portName, SerialParameters::fromSettings(shown), &reason)) {
        // The explanation is fetched before endScan(), which lets go of scanSession; the general
        // reason serves when there is no specific text.
        const QString explained = PortOpenMessages::text(scanSession->openFailure(), shown.portName);
        const QString text = explained.isEmpty() ? reason : explained;
        endScan();
        Dialogs::warning(this, text);
        return;
    }
    // A second scan would overwrite the pointers of the running one; endScan() enables the button
    // again.
    ui->btnScan->setEnabled(false);
    scan = new BusScan(*scanSession, this);
    connect(scan, &BusScan::finished, this, [this] {
        // The boards are read first, as endScan() sets scan to null.
        markAnswered(scan->boards());
        endScan();
    });
    scan->start();
}

QString SPDialog::scanRefusal(const QString& portName) const {
    if (portName.trimmed().isEmpty())
        return tr("未选择串口：请在列表中选择或输入串口，然后再扫描");
    const QString device = portaccess::devicePath(portName);
    if (!QFileInfo::exists(device))
        return tr("%1 不存在：请检查串口名称和连接，或在列表中选择其他串口").arg(device);
    return QString();
}

// The scan's session and the scan itself may still be on the stack: they go from the event loop, and
// what the scan reports until then no longer reaches the dialog.
void SPDialog::endScan() {
    // scanSession marks a scan in progress, so calling this without one does nothing.
    if (!scanSession)
        return;
    // scan is still null when the scan's port could not be opened.
    if (scan) {
        // Cut before the session closes, so that a report caused by closing cannot come back into
        // endScan() through the finished handler.
        scan->disconnect(this);
        scan->deleteLater();
    }
    scanSession->close();
    scanSession->deleteLater();
    scan = nullptr;
    scanSession = nullptr;
    // The scan's session has released the port by now. Clearing the flag in the same step gives
    // the port back once only, and a port that was closed before the scan stays closed.
    if (std::exchange(windowPortLent, false))
        session.reopen();
    showOpenState();
    ui->btnScan->setEnabled(true);
}

void SPDialog::markAnswered(const QVector<FoundBoard>& boards) {
    // Every item is rewritten, so the marks of an earlier scan disappear: an address without an
    // answer gets the normal weight and an empty tool tip.
    for (int index = 0; index < ui->AddrBox->count(); ++index) {
        const auto address = static_cast<uint8_t>(protocol::MIN_ADDRESS + index);
        const auto found = std::find_if(boards.cbegin(), boards.cend(), [address](const FoundBoard& board) {
            return board.address == address;
        });
        QFont font = ui->AddrBox->font();
        font.setBold(found != boards.cend());
        ui->AddrBox->setItemData(index, font, Qt::FontRole);
        ui->AddrBox->setItemData(
            index,
            found != boards.cend() ? QStringLiteral("%1 %2").arg(found->version, found->identity.serialNumber)
                                   : QString(),
            Qt::ToolTipRole);
    }
}

void SPDialog::showOpenState() {
    ui->btnOpen->setText(session.isOpen() ? tr("关闭") : tr("打开"));
}

void SPDialog::showToast(const QString& text) {
    Toast::popUp(this, text);
}
