#include "params/parameter_page_view.h"

#include "params/field_codec.h"

#include <QEvent>
#include <QIntValidator>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>

using eeprommap::Field;
using eeprommap::Format;

namespace {

constexpr int ENTRY_LIMIT = 9999999;
constexpr int WORK_MODE_MAX = 255;
const char* const WORK_MODE_KEY = "work_mode";

QString withoutColon(const QString& label) {
    QString text = label.trimmed();
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

} // namespace

ParameterPageView::ParameterPageView(QWidget* parent) : QWidget(parent) {
    ui.setupUi(this);
    for (const Field& field : eeprommap::fields())
        prepareField(field);
    connect(ui.pushButton, &QPushButton::clicked, this, &ParameterPageView::readClicked);
    connect(ui.pushButton_2, &QPushButton::clicked, this, &ParameterPageView::writeAllClicked);
    connect(ui.pushButtonDefault, &QPushButton::clicked, this, &ParameterPageView::templateClicked);
    connect(ui.pushButton_4, &QPushButton::clicked, this, &ParameterPageView::importClicked);
    connect(ui.pushButton_3, &QPushButton::clicked, this, &ParameterPageView::exportClicked);
}

QWidget* ParameterPageView::widgetOf(const Field& field) const {
    return findChild<QWidget*>(QLatin1String(field.widget));
}

void ParameterPageView::prepareField(const Field& field) {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        prepareLineEdit(field, edit);
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        box->addItems(eeprommap::choiceList(field.list));
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, box] { emit choiceChanged(box); });
    } else if (auto* dateEdit = qobject_cast<QDateEdit*>(widget)) {
        connect(dateEdit, &QDateEdit::dateChanged, this, &ParameterPageView::productionDateChanged);
    }
}

void ParameterPageView::prepareLineEdit(const Field& field, QLineEdit* edit) {
    if (field.format == Format::Text) {
        // Printable ASCII only: what the board stores reads back as it was typed.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7e]*")), edit));
        edit->setMaxLength(field.textArea());
    } else if (QLatin1String(field.key) == QLatin1String(WORK_MODE_KEY)) {
        edit->setValidator(new QIntValidator(0, WORK_MODE_MAX, edit));
    } else {
        edit->setValidator(new QIntValidator(-ENTRY_LIMIT, ENTRY_LIMIT, edit));
    }
    if (field.property) {
        edit->setProperty("addr", field.offset);
        edit->setProperty("len", field.width);
    }
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] { emit lineEditConfirmed(edit); });
}

void ParameterPageView::showImage(const uint8_t* image) {
    for (const Field& field : eeprommap::fields()) {
        const QSignalBlocker blocker(widgetOf(field));
        showField(field, image);
    }
}

void ParameterPageView::showField(const Field& field, const uint8_t* image) {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(field.format == Format::Text ? fieldcodec::text(field, image)
                                                   : QString::number(fieldcodec::number(field, image)));
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        const int index = fieldcodec::choiceIndex(field, image);
        box->setCurrentIndex(index < box->count() ? index : -1);
    } else if (auto* dateEdit = qobject_cast<QDateEdit*>(widget)) {
        // A stored value that is no date leaves the date shown before.
        const QDate date = fieldcodec::date(field, image);
        if (date.isValid())
            dateEdit->setDate(date);
    }
}

void ParameterPageView::storeAll(uint8_t* image) const {
    for (const Field& field : eeprommap::fields())
        storeField(field, image);
}

void ParameterPageView::storeField(const Field& field, uint8_t* image) const {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        if (field.format == Format::Text)
            fieldcodec::storeText(field, edit->text(), image);
        else
            fieldcodec::storeNumber(field, fieldcodec::parseEntry(edit->text()), image);
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        fieldcodec::storeChoice(field, box->currentIndex(), image);
    } else if (auto* dateEdit = qobject_cast<QDateEdit*>(widget)) {
        fieldcodec::storeDate(field, dateEdit->date(), image);
    }
}

QByteArray ParameterPageView::fieldBytes(const Field& field, const uint8_t* image) const {
    bulkwrite::Image scratch = bulkwrite::copyOf(image);
    // A packed byte is rebuilt from both of its boxes.
    for (const Field& other : eeprommap::fields()) {
        if (other.offset < field.offset + field.width && field.offset < other.offset + other.width)
            storeField(other, scratch.data());
    }
    return QByteArray(reinterpret_cast<const char*>(scratch.data()) + field.offset, field.width);
}

QString ParameterPageView::fieldName(const Field& field) {
    const QString label = withoutColon(windowTr(field.label, nullptr));
    if (!field.subject)
        return label;
    return withoutColon(windowTr(field.subject, nullptr)) + QLatin1Char(' ') + label;
}

void ParameterPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() == QEvent::LanguageChange)
        ui.retranslateUi(this);
}
