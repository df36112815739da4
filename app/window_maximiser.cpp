/*
 * Switches a window between its normal geometry and the screen's available area, saving the normal
 * one on the way up.
 */
#include "app/window_maximiser.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

void WindowMaximiser::toggle(QWidget& window) {
    if (maximised) {
        window.setGeometry(normalGeometry);
    } else {
        normalGeometry = window.geometry();
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
    }
    // maximised still holds the state before the toggle here: restoring sets canMove to true,
    // maximising to false.
    window.setProperty("canMove", maximised);
    maximised = !maximised;
}
