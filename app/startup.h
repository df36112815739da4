#pragma once

#include <QString>

class QApplication;

// What the command line asks for besides the normal start.
struct LaunchOptions {
    // Start the simulated board and use it, in a settings scope of its own.
    bool demo = false;
    // Save a picture of every page into this folder, then quit.
    QString screenshotFolder;

    static LaunchOptions parse(QApplication& app);
};

// Builds and shows the main window (with the simulated board and the screenshot tour when asked
// for) and runs the event loop; returns the exit code.
int runMainWindow(QApplication& app, const LaunchOptions& options);
