#pragma once

#include "forms/window_context.h"
#include "params/bulk_write.h"
#include "params/eeprom_map.h"
#include "ui_parameterpage.h"

#include <QWidget>

// Page 2, the board's parameters: shows an image field by field as the EEPROM map says, turns the
// fields back into image bytes, and reports its buttons and every confirmed field. It knows no
// offset of its own; every field comes from the map.
class ParameterPageView : public QWidget {
    Q_OBJECT
public:
    explicit ParameterPageView(QWidget* parent = nullptr);

    Ui::ParameterPage& form() { return ui; }
    bulkwrite::Tracker& writes() { return tracker; }

    // Fills every field from the image; no field reports a change meanwhile.
    void showImage(const uint8_t* image);
    // Every field of the page into the image; bytes no field covers keep their value.
    void storeAll(uint8_t* image) const;
    // The bytes of one field as its widget says, over the image's current bytes.
    QByteArray fieldBytes(const eeprommap::Field& field, const uint8_t* image) const;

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

private:
    void prepareField(const eeprommap::Field& field);
    void prepareLineEdit(const eeprommap::Field& field, QLineEdit* edit);
    void showField(const eeprommap::Field& field, const uint8_t* image);
    void storeField(const eeprommap::Field& field, uint8_t* image) const;
    QWidget* widgetOf(const eeprommap::Field& field) const;

    Ui::ParameterPage ui;
    bulkwrite::Tracker tracker;
};
