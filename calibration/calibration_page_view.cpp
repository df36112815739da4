/*
 * Wires the generated calibration form to signals that carry a channel number, and looks up its
 * input fields for the caller. The channel widgets are found by object name, a fixed prefix plus
 * the number from 1, so the names in the form and the strings here must agree. The constructor
 * builds the form first, since icons, validators and connections are all applied to widgets that
 * must already exist.
 */
#include "calibration/calibration_page_view.h"

#include "forms/window_context.h"
#include "ui_calibrationpage.h"

#include "calibration/calibration.h"

#include <QDebug>
#include <QEvent>
#include <QRegularExpressionValidator>
#include <functional>

namespace {

// No sign and no leading zero; the current may be negative.
const char* const TRUE_VALUE_PATTERN = "[1-9][0-9]+$";
// Both patterns ask for at least two digits, so the validator rates a lone 5 as unfinished input
// rather than acceptable.
const char* const TRUE_CURRENT_PATTERN = "^[-]?[1-9][0-9]+$";

} // namespace

CalibrationPageView::CalibrationPageView(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::CalibrationPage>()) {
    ui->setupUi(this);
    ui->pushButton_6->hide();
    decorateButtons();
    installValidators();
    bindChannelButtons();
    connect(ui->pushButton_7, &QPushButton::clicked, this, &CalibrationPageView::currentCalibrationClicked);
    connect(ui->pushButton_8, &QPushButton::clicked, this, &CalibrationPageView::clearOffsetClicked);
}

// Defined here, where Ui::CalibrationPage is a complete type; the unique_ptr in the header cannot
// delete a type that is only declared.
CalibrationPageView::~CalibrationPageView() = default;

QLineEdit* CalibrationPageView::currentInput() const {
    return ui->lineEdit_104;
}

QString CalibrationPageView::currentReading() const {
    return ui->label_249->text();
}

void CalibrationPageView::bindChannelButtons() {
    const auto bind = [this](const QString& name, const std::function<void()>& calibrate) {
        auto* button = findChild<QPushButton*>(name);
        if (!button) {
            qDebug() << "error btn";
            // A button missing from the form is logged and skipped; the remaining channels are
            // still connected.
            return;
        }
        connect(button, &QPushButton::clicked, this, calibrate);
    };
    for (int cell = 1; cell <= calibration::CELLS; ++cell)
        bind(QStringLiteral("pushButtonVol%1").arg(cell),
             [this, cell] { emit cellCalibrationClicked(cell); });
    for (int sensor = 1; sensor <= calibration::SENSORS; ++sensor)
        bind(QStringLiteral("pushButtonTemp%1").arg(sensor),
             [this, sensor] { emit temperatureCalibrationClicked(sensor); });
}

void CalibrationPageView::decorateButtons() {
    const QIcon save(QStringLiteral(":/image/save.png"));
    const QList<QPushButton*> buttons = findChildren<QPushButton*>();
    for (QPushButton* button : buttons)
        button->setIcon(save);
}

void CalibrationPageView::installValidators() {
    const QList<QLineEdit*> edits = findChildren<QLineEdit*>();
    for (QLineEdit* edit : edits) {
        const bool current = edit == ui->lineEdit_104;
        const QRegularExpression pattern(QLatin1String(current ? TRUE_CURRENT_PATTERN : TRUE_VALUE_PATTERN));
        // The edit is the validator's parent and deletes it along with itself.
        edit->setValidator(new QRegularExpressionValidator(pattern, edit));
    }
}

QLineEdit* CalibrationPageView::cellInput(int cell) const {
    return input(QStringLiteral("lineEditVol%1").arg(cell));
}

QLineEdit* CalibrationPageView::temperatureInput(int sensor) const {
    return input(QStringLiteral("lineEditTemp%1").arg(sensor));
}

// Shared lookup behind cellInput() and temperatureInput(). The result may be nullptr, so callers
// test it before use; the page keeps ownership of the edit.
QLineEdit* CalibrationPageView::input(const QString& name) const {
    auto* edit = findChild<QLineEdit*>(name);
    if (!edit)
        qDebug() << "error edit";
    return edit;
}

void CalibrationPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // Sets the form's texts again in the new language; without it an open page would keep the old
    // one.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
