#pragma once

#include <QWidget>
#include <memory>

namespace Ui {
class CalibrationPage;
}

class QLineEdit;

// Page 3: forty channel buttons (cells 1 to 32, sensors 1 to 8) each with its reading and the
// true value typed beside it, and the current calibration below. It reports which button was
// pressed and hands out the inputs; the window does the calibrating.
class CalibrationPageView : public QWidget {
    Q_OBJECT
public:
    explicit CalibrationPageView(QWidget* parent = nullptr);
    ~CalibrationPageView() override;

    // The true value typed for cell 1..32 or sensor 1..8; nullptr ("error edit" logged) when the
    // page has no such input.
    QLineEdit* cellInput(int cell) const;
    QLineEdit* temperatureInput(int sensor) const;
    QLineEdit* currentInput() const;
    // The pack current shown beside the current calibration; empty before any read.
    QString currentReading() const;

signals:
    void cellCalibrationClicked(int cell);
    void temperatureCalibrationClicked(int sensor);
    void currentCalibrationClicked();
    void clearOffsetClicked();

protected:
    void changeEvent(QEvent* event) override;

private:
    void bindChannelButtons();
    void decorateButtons();
    void installValidators();
    QLineEdit* input(const QString& name) const;

    const std::unique_ptr<Ui::CalibrationPage> ui;
};
