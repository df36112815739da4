#pragma once

#include <QString>

class QApplication;

// What the command line asks for besides the normal start.
struct LaunchOptions {
    // Start the simulated board and use it, in a settings scope of its own.
    bool demo = false;
    // The support snapshot whose board the simulated board serves (the demo then runs).
    QString snapshotFile;
    // Save a picture of every page into this folder, then quit.
    QString screenshotFolder;

    static LaunchOptions parse(QApplication& app);
};

// Before the application object exists: without a display (no X11 or Wayland display named, no
// platform chosen by QT_QPA_PLATFORM or -platform), a run that shows no window (--screenshots,
// --help, --version) gets the offscreen platform, and a run that would show the window gets false,
// as the platform could not start.
bool choosePlatform(int argc, char* argv[]);
// The line that says why the window cannot start without a display and what to do.
extern const char* const NO_DISPLAY_MESSAGE;

// Builds and shows the main window (with the simulated board and the screenshot tour when asked
// for) and runs the event loop; returns the exit code.
int runMainWindow(QApplication& app, const LaunchOptions& options);
