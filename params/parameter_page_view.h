#pragma once

#include "params/bulk_write.h"
#include "params/eeprom_map.h"

#include <QWidget>
#include <functional>
#include <memory>

class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLineEdit;

namespace Ui {
class ParameterPage;
}

// Page 2, the board's parameters: shows an image field by field as the EEPROM map says, turns the
// fields the user changed back into image bytes, and reports its buttons and every confirmed
// field. It knows no offset of its own; every field comes from the map.
class ParameterPageView : public QWidget {
    Q_OBJECT
public:
    explicit ParameterPageView(QWidget* parent = nullptr);
    ~ParameterPageView() override;

    // "读取参数", for those that read as the user would.
    QAbstractButton* readButton() const;
    QDateEdit* productionDateEdit() const;

    // Fills every field from the image and keeps the image; no field reports a change meanwhile.
    void showImage(const uint8_t* image);
    // The image shown last with the fields the user changed since: every other byte as shown.
    bulkwrite::Image editedImage() const;
    // What the user changed since the image was shown, as an edit of any image: each changed field
    // stored into it, every other byte left as it is. Holds the values, not the widgets.
    std::function<void(uint8_t* image)> edits() const;
    // One field's value as the widget holds it, as an edit of any image.
    std::function<void(uint8_t* image)> fieldEdit(const eeprommap::Field& field) const;

    // How a message names a field: its label, with the parameter it belongs to where the label
    // alone repeats, translated.
    static QString fieldName(const eeprommap::Field& field);

signals:
    void readClicked();
    void writeAllClicked();
    void templateClicked();
    void importClicked();
    void exportClicked();
    // Enter in a line edit whose entry the validator accepts, a new choice, a new date.
    void lineEditConfirmed(QLineEdit* edit);
    void choiceChanged(QComboBox* box);
    void productionDateChanged();

protected:
    void changeEvent(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void prepareField(const eeprommap::Field& field);
    void prepareLineEdit(const eeprommap::Field& field, QLineEdit* edit);
    void showField(const eeprommap::Field& field, const uint8_t* image);
    static void storeValue(const eeprommap::Field& field, const QVariant& value, uint8_t* image);
    // What the field's widget holds: a text, an index or a date.
    QVariant widgetValue(const eeprommap::Field& field) const;
    bool isEdited(int fieldIndex) const;
    QWidget* widgetOf(const eeprommap::Field& field) const;

    const std::unique_ptr<Ui::ParameterPage> ui;
    bulkwrite::Image shownImage{};
    // Per field of the map, in its order: the widget's value right after the last showImage.
    QVector<QVariant> shownValues;
};
