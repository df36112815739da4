/*
 * Connects the generated form of the firmware page to a small set of signals and accessors, and
 * takes no decision about a transfer itself. Button clicks leave as signals, while the path and
 * the console text are read from the line edits on demand. Traffic lines pass one gate, the hidden
 * state of the show button, so no separate flag can disagree with what the user sees.
 */
#include "upgrade/upgrade_page_view.h"

#include "forms/window_context.h"
#include "ui_upgradepage.h"

#include <QEvent>
#include <QRegularExpressionValidator>

UpgradePageView::UpgradePageView(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::UpgradePage>()) {
    ui->setupUi(this);
    // Typing is limited to hex digits without spaces, but the text can still be empty or of odd
    // length when consoleDigits() returns it.
    ui->lineEditTx->setValidator(new QRegularExpressionValidator(
        QRegularExpression(QStringLiteral("^[0-9a-fA-F]+$")), ui->lineEditTx));
    ui->textBrowser->document()->setMaximumBlockCount(trafficlog::MAX_LINES);
    connect(ui->btnSelectFw, &QPushButton::clicked, this, &UpgradePageView::selectFirmwareClicked);
    connect(ui->btnStartOta, &QPushButton::clicked, this, &UpgradePageView::startUpgradeClicked);
    connect(ui->btnComTx, &QPushButton::clicked, this, &UpgradePageView::sendClicked);
    connect(ui->btnShow, &QPushButton::clicked, this, &UpgradePageView::showLogClicked);
}

UpgradePageView::~UpgradePageView() = default;

QString UpgradePageView::firmwarePath() const {
    return ui->lineEditFw->text();
}

void UpgradePageView::setFirmwarePath(const QString& path) {
    ui->lineEditFw->setText(path);
}

QString UpgradePageView::consoleDigits() const {
    return ui->lineEditTx->text();
}

bool UpgradePageView::isLogEnabled() const {
    // isHidden() tells whether the button itself was hidden. Testing !isVisible() instead would
    // count the log as enabled whenever the whole page is off screen.
    return ui->btnShow->isHidden();
}

void UpgradePageView::enableLog() {
    ui->btnShow->hide();
}

void UpgradePageView::logTraffic(trafficlog::Direction direction, const QByteArray& bytes,
                                 const QTime& time) {
    if (isLogEnabled())
        ui->textBrowser->append(trafficlog::line(direction, bytes, time));
}

void UpgradePageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
