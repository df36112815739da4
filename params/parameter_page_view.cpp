/*
 * Ties the widgets of the parameter page to the fields of the EEPROM map. The constructor finds
 * each field's widget by object name, prepares it and records its starting value; showImage fills
 * the widgets and records the values anew. A field counts as edited while its widget differs from
 * that record. edits and fieldEdit wrap widget values in functions that write them into an image
 * handed over later, and editedImage applies the edits to a copy of the image shown last.
 * shownValues is matched to the map by index, so both must keep the same order.
 */
#include "params/parameter_page_view.h"

#include "forms/window_context.h"
#include "ui_parameterpage.h"

#include "params/field_codec.h"

#include <QEvent>
#include <QRegularExpressionValidator>
#include <QSignalBlocker>
#include <QStyleOptionFrame>

using eeprommap::Field;
using eeprommap::Format;

namespace {

// What a line edit keeps beside its text: the margin on each side and the cursor.
constexpr int TEXT_SIDE_MARGIN = 2;
constexpr int CURSOR_WIDTH = 1;
constexpr char FIRST_PRINTABLE = 0x20;
constexpr char LAST_PRINTABLE = 0x7e;

// A decimal integer inside the field's range; anything else cannot be typed.
class RangeValidator : public QValidator {
public:
    RangeValidator(fieldcodec::Range range, QObject* parent) : QValidator(parent), range(range) {}

    State validate(QString& input, int&) const override {
        // An empty edit, or a lone minus where negatives are allowed, has to be possible on the
        // way to a number. Neither is acceptable, so Enter does not confirm it.
        if (input.isEmpty() || (input == QLatin1String("-") && range.lowest < 0))
            return Intermediate;
        bool ok = false;
        const qint64 value = input.toLongLong(&ok, 10);
        // Invalid makes the edit refuse the keystroke: with a highest value of 127, an 8 typed
        // after 12 does not appear.
        return ok && range.contains(value) ? Acceptable : Invalid;
    }

private:
    fieldcodec::Range range;
};

// In a proportional font the widest character is known only by measuring. last must stay below
// 0x7f, because where char is signed ++c could not get past it and the loop would not end.
QChar widestOf(const QFontMetrics& metrics, char first, char last) {
    char widest = first;
    for (char c = first; c <= last; ++c) {
        if (metrics.horizontalAdvance(QLatin1Char(c)) > metrics.horizontalAdvance(QLatin1Char(widest)))
            widest = c;
    }
    return QLatin1Char(widest);
}

// The widest text the field can hold in the edit's font.
QString longestText(const Field& field, const QFontMetrics& metrics) {
    if (field.format == Format::Text)
        return QString(field.textArea(), widestOf(metrics, FIRST_PRINTABLE, LAST_PRINTABLE));
    const fieldcodec::Range range = fieldcodec::entryRange(field);
    // Both ends are measured without their sign, which is added below: -128 to 127 needs three
    // digits and a minus, 0 to 63 two digits.
    const int digits =
        qMax(QString::number(qAbs(range.lowest)).size(), QString::number(range.highest).size());
    const QString sign = range.lowest < 0 ? QStringLiteral("-") : QString();
    return sign + QString(digits, widestOf(metrics, '0', '9'));
}

int lineEditWidthFor(const QLineEdit* edit, const QString& text) {
    QStyleOptionFrame option;
    option.initFrom(edit);
    // initFrom fills in what widgets have in common but not the frame, which the style needs to
    // get from the contents to the outer width.
    option.lineWidth = edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &option, edit);
    const QMargins margins = edit->textMargins() + edit->contentsMargins();
    const int contents = edit->fontMetrics().horizontalAdvance(text) + 2 * TEXT_SIDE_MARGIN + CURSOR_WIDTH +
                         margins.left() + margins.right();
    const QSize size(contents, edit->fontMetrics().height());
    return edit->style()->sizeFromContents(QStyle::CT_LineEdit, &option, size, edit).width();
}

void setWidthAtLeast(QWidget* widget, int width) {
    widget->setMinimumWidth(width);
    // A smaller maximum is raised along with the minimum so that the two limits do not contradict
    // each other; a larger one stays.
    widget->setMaximumWidth(qMax(widget->maximumWidth(), width));
}

QString withoutColon(const QString& label) {
    QString text = label.trimmed();
    // 0xFF1A is the fullwidth colon of Chinese labels. The second trim removes a blank that stood
    // before the colon.
    while (text.endsWith(QLatin1Char(':')) || text.endsWith(QChar(0xFF1A)))
        text.chop(1);
    return text.trimmed();
}

} // namespace

ParameterPageView::ParameterPageView(QWidget* parent)
    : QWidget(parent), ui(std::make_unique<Ui::ParameterPage>()) {
    // setupUi has to run first, since prepareField looks up the widgets it creates.
    ui->setupUi(this);
    for (const Field& field : eeprommap::fields())
        prepareField(field);
    connect(ui->pushButton, &QPushButton::clicked, this, &ParameterPageView::readClicked);
    connect(ui->pushButton_2, &QPushButton::clicked, this, &ParameterPageView::writeAllClicked);
    connect(ui->pushButtonDefault, &QPushButton::clicked, this, &ParameterPageView::templateClicked);
    connect(ui->pushButton_4, &QPushButton::clicked, this, &ParameterPageView::importClicked);
    connect(ui->pushButton_3, &QPushButton::clicked, this, &ParameterPageView::exportClicked);
}

// Defined here because the header only declares Ui::ParameterPage, and unique_ptr needs the whole
// type to delete it.
ParameterPageView::~ParameterPageView() = default;

QAbstractButton* ParameterPageView::readButton() const {
    return ui->pushButton;
}

QDateEdit* ParameterPageView::productionDateEdit() const {
    return ui->dateEdit;
}

QWidget* ParameterPageView::widgetOf(const Field& field) const {
    // The form must have a widget of this name for every field in the map, since prepareField uses
    // the result without a null check.
    return findChild<QWidget*>(QLatin1String(field.widget));
}

void ParameterPageView::prepareField(const Field& field) {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        prepareLineEdit(field, edit);
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        // The items go in before the signal is connected: filling an empty box selects its first
        // item, which would otherwise be reported as a choice.
        box->addItems(eeprommap::choiceList(field.list));
        connect(box, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
                [this, box] { emit choiceChanged(box); });
    } else if (auto* dateEdit = qobject_cast<QDateEdit*>(widget)) {
        connect(dateEdit, &QDateEdit::dateChanged, this, &ParameterPageView::productionDateChanged);
    }
    // The widths follow the font the style sheet gives each widget.
    widget->installEventFilter(this);
    // Recorded last, when the box already has its items, so that an untouched field is not taken
    // for edited before the first showImage.
    shownValues.append(widgetValue(field));
}

void ParameterPageView::prepareLineEdit(const Field& field, QLineEdit* edit) {
    if (field.format == Format::Text) {
        // Printable ASCII only: what the board stores reads back as it was typed.
        edit->setValidator(
            new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[\\x20-\\x7e]*")), edit));
        edit->setMaxLength(field.textArea());
    } else {
        edit->setValidator(new RangeValidator(fieldcodec::entryRange(field), edit));
    }
    if (field.property) {
        edit->setProperty("addr", field.offset);
        edit->setProperty("len", field.width);
    }
    connect(edit, &QLineEdit::returnPressed, this, [this, edit] { emit lineEditConfirmed(edit); });
}

void ParameterPageView::showImage(const uint8_t* image) {
    // The image is copied, so the caller's buffer need not outlive the call.
    shownImage = bulkwrite::copyOf(image);
    for (int i = 0; i < eeprommap::fields().size(); ++i) {
        const Field& field = eeprommap::fields().at(i);
        const QSignalBlocker blocker(widgetOf(field));
        showField(field, image);
        // Read back from the widget and not from the image, because the two can differ: an invalid
        // date leaves the old one showing, and an index beyond the list becomes -1. Such a field
        // must not count as edited.
        shownValues[i] = widgetValue(field);
    }
}

QVariant ParameterPageView::widgetValue(const Field& field) const {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget))
        return edit->text();
    if (auto* box = qobject_cast<QComboBox*>(widget))
        return box->currentIndex();
    if (auto* dateEdit = qobject_cast<QDateEdit*>(widget))
        return dateEdit->date();
    return {};
}

bool ParameterPageView::isEdited(int fieldIndex) const {
    // Only the present value matters, so an entry typed and then put back is no edit.
    return widgetValue(eeprommap::fields().at(fieldIndex)) != shownValues.at(fieldIndex);
}

void ParameterPageView::showField(const Field& field, const uint8_t* image) {
    QWidget* widget = widgetOf(field);
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
        edit->setText(field.format == Format::Text ? fieldcodec::text(field, image)
                                                   : QString::number(fieldcodec::number(field, image)));
    } else if (auto* box = qobject_cast<QComboBox*>(widget)) {
        const int index = fieldcodec::choiceIndex(field, image);
        // With -1 the box shows no selection. storeChoice ignores a negative index, so an index
        // the list does not know survives in the image.
        box->setCurrentIndex(index < box->count() ? index : -1);
    } else if (auto* dateEdit = qobject_cast<QDateEdit*>(widget)) {
        // A stored value that is no date leaves the date shown before.
        const QDate date = fieldcodec::date(field, image);
        if (date.isValid())
            dateEdit->setDate(date);
    }
}

bulkwrite::Image ParameterPageView::editedImage() const {
    bulkwrite::Image image = shownImage;
    edits()(image.data());
    return image;
}

// A value as widgetValue gives it: a line edit's text, a choice's index or a date.
void ParameterPageView::storeValue(const Field& field, const QVariant& value, uint8_t* image) {
    // The type of the value tells which kind of widget it came from. An empty QVariant, from any
    // other widget, stores nothing.
    switch (static_cast<QMetaType::Type>(value.type())) {
    case QMetaType::QString:
        if (field.format == Format::Text)
            fieldcodec::storeText(field, value.toString(), image);
        else
            fieldcodec::storeNumber(field, fieldcodec::parseEntry(value.toString()), image);
        return;
    case QMetaType::Int:
        fieldcodec::storeChoice(field, value.toInt(), image);
        return;
    case QMetaType::QDate:
        fieldcodec::storeDate(field, value.toDate(), image);
        return;
    default:
        return;
    }
}

std::function<void(uint8_t*)> ParameterPageView::edits() const {
    QVector<std::function<void(uint8_t*)>> changed;
    for (int i = 0; i < eeprommap::fields().size(); ++i) {
        if (isEdited(i))
            changed.append(fieldEdit(eeprommap::fields().at(i)));
    }
    // The functions run in map order on whatever image they are given. Bits that a delay or a
    // packed choice does not own are taken from that image at that moment, so fields sharing a
    // byte do not undo each other.
    return [changed](uint8_t* image) {
        for (const auto& store : changed)
            store(image);
    };
}

// The value is taken now: the job that applies it may run after the widget has changed again.
std::function<void(uint8_t*)> ParameterPageView::fieldEdit(const Field& field) const {
    const QVariant value = widgetValue(field);
    // The field is captured by reference, so it must be an entry of the map or something else that
    // outlives the returned function, not a temporary.
    return [&field, value](uint8_t* image) { storeValue(field, value, image); };
}

QString ParameterPageView::fieldName(const Field& field) {
    const QString label = withoutColon(windowTr(field.label, nullptr));
    if (!field.subject)
        return label;
    return withoutColon(windowTr(field.subject, nullptr)) + QLatin1Char(' ') + label;
}

bool ParameterPageView::eventFilter(QObject* watched, QEvent* event) {
    const QEvent::Type type = event->type();
    // These events can change a widget's font or frame, and with them the width it needs. The
    // filter returns false in every case, so the widget still handles the event itself.
    if (type != QEvent::Polish && type != QEvent::FontChange && type != QEvent::StyleChange)
        return false;
    if (auto* edit = qobject_cast<QLineEdit*>(watched)) {
        // The filter gets only the object, so the field is found through the object name. Combo
        // boxes pass through here too, but their width is left alone.
        const Field* field = eeprommap::fieldByWidget(edit->objectName());
        setWidthAtLeast(edit, lineEditWidthFor(edit, longestText(*field, edit->fontMetrics())));
    } else if (auto* dateEdit = qobject_cast<QDateEdit*>(watched)) {
        setWidthAtLeast(dateEdit, dateEdit->sizeHint().width());
    }
    return false;
}

void ParameterPageView::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    // The form's texts were translated once in setupUi, so they have to be set again for the new
    // language.
    if (event->type() == QEvent::LanguageChange)
        ui->retranslateUi(this);
}
