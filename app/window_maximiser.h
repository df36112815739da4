#pragma once

#include <QRect>

class QWidget;

// Maximising by geometry only (the window never takes the platform's maximised state): fills the
// primary screen's available area and back to the saved geometry. A maximised window cannot be
// dragged.
class WindowMaximiser {
public:
    bool isMaximised() const { return maximised; }
    void toggle(QWidget& window);

private:
    bool maximised = false;
    QRect normalGeometry;
};
