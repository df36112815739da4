#pragma once

#include <QWidget>
#include <array>
#include <cstdint>

class QPainter;

// The dial gauge of the battery page: pack voltage and current needles over the gauge face,
// the state of charge between the dials and eight temperatures along the bottom edge.
class CarWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr int TEMPERATURE_COUNT = 8;

    explicit CarWidget(QWidget* parent = nullptr);

    void setSoc(int percent);
    void setVoltage(double volts);
    void setCurrent(double amps);
    // Copies TEMPERATURE_COUNT signed degrees Celsius.
    void setTemperatures(const int8_t* degrees);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void drawNeedle(QPainter& painter, double pivotX, double pivotY, double degrees) const;
    void drawValue(QPainter& painter, int pixelSize, const QRect& box, const QString& text) const;

    int soc = 0;
    double voltage = 0;
    double current = 0;
    std::array<int8_t, TEMPERATURE_COUNT> temps{};
};
