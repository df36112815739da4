/*
 * Reads the command line, chooses the Qt platform and runs the main window, on request against a
 * simulated board or with a screenshot tour. choosePlatform() belongs before the QApplication is
 * created, because Qt reads QT_QPA_PLATFORM at that moment, while parsing needs the finished
 * application. runMainWindow() returns the exit code: 2 for a snapshot that cannot be loaded, 1
 * for a simulator that does not start, otherwise the event loop's result.
 */
#include "app/startup.h"

#include "app/screenshot_tour.h"
#include "app/uidemo01.h"
#include "diagnostics/snapshot_file.h"
#include "settings/settings_scope.h"
#include "sim/board_process.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <initializer_list>

LaunchOptions LaunchOptions::parse(QApplication& app) {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Service tool for a battery management board."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption demoOption(QStringLiteral("demo"),
                                        QStringLiteral("Start the simulated board and connect to it."));
    const QCommandLineOption screenshotOption(
        QStringLiteral("screenshots"),
        QStringLiteral("Save a picture of every page into <folder>, then quit."), QStringLiteral("folder"));
    const QCommandLineOption snapshotOption(
        QStringLiteral("snapshot"),
        QStringLiteral("Start the simulated board as the board of the support snapshot <file> (made by "
                       "kelvane-cli snapshot or the settings menu) and connect to it; implies --demo."),
        QStringLiteral("file"));
    parser.addOption(demoOption);
    parser.addOption(screenshotOption);
    parser.addOption(snapshotOption);
    // process() ends the program itself for help, version and unknown options, so the code below
    // sees only a valid command line.
    parser.process(app);

    LaunchOptions options;
    // value() is empty for an option that was not given; an empty file or folder name therefore
    // means no snapshot or no tour from here on.
    options.snapshotFile = parser.value(snapshotOption);
    options.demo = parser.isSet(demoOption) || !options.snapshotFile.isEmpty();
    options.screenshotFolder = parser.value(screenshotOption);
    return options;
}

namespace {

bool isOneOf(const char* argument, std::initializer_list<const char*> names) {
    return std::any_of(names.begin(), names.end(),
                       [argument](const char* name) { return !std::strcmp(argument, name); });
}

bool hasDisplay() {
    // A variable that is set but empty counts as no display.
    return !qEnvironmentVariableIsEmpty("DISPLAY") || !qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
}

bool platformNamed(int argc, char* argv[]) {
    // A platform named by the user, in the environment or as an argument, is left to Qt. The
    // search starts at argv + 1 to skip the program's name, so argc has to be at least 1.
    return !qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") ||
           std::any_of(argv + 1, argv + argc, [](const char* argument) {
               return isOneOf(argument, {"-platform", "--platform"});
           });
}

bool showsWindow(int argc, char* argv[]) {
    const char* const screenshotsWithValue = "--screenshots=";
    // The raw arguments are searched because no parser can run before the application exists. Both
    // spellings count: "--screenshots out" matches as a whole word, "--screenshots=out" by its
    // first 14 characters. Help and version only print and quit, so they need no window either.
    return std::none_of(argv + 1, argv + argc, [screenshotsWithValue](const char* argument) {
        return isOneOf(argument, {"--screenshots", "-h", "--help", "--help-all", "-?", "-v", "--version"}) ||
               !std::strncmp(argument, screenshotsWithValue, std::strlen(screenshotsWithValue));
    });
}

} // namespace

const char* const NO_DISPLAY_MESSAGE =
    "kelvane: no display to show the window on (DISPLAY and WAYLAND_DISPLAY are not set): start it in a "
    "desktop session or under xvfb-run, or save the pages with --screenshots FOLDER, which needs none";

bool choosePlatform(int argc, char* argv[]) {
#if defined(Q_OS_UNIX) && !defined(Q_OS_MACOS)
    // Without a display, a plain start gets false, while "--screenshots out" goes on to the
    // offscreen platform.
    if (hasDisplay() || platformNamed(argc, argv))
        return true;
    if (showsWindow(argc, argv))
        return false;
    // Reached only when no platform was named, so it overrides no choice of the user.
    qputenv("QT_QPA_PLATFORM", "offscreen");
#else
    Q_UNUSED(argc)
    Q_UNUSED(argv)
#endif
    return true;
}

namespace {

// The simulated board's arguments: the snapshot it serves, as an absolute path, once it has been
// read; false, with the reason on stderr, for a snapshot it would refuse.
bool demoBoardArguments(const LaunchOptions& options, QStringList* arguments) {
    if (options.snapshotFile.isEmpty()) {
        // The demo's pack has one weak cell, for the battery page and the pack health to show.
        *arguments = QStringList{QStringLiteral("--weak-cell"), QStringLiteral("7:3")};
        return true;
    }
    // The record is read only as a check, so that a bad snapshot is reported before any child
    // starts. The simulator gets just the path, made absolute so that it does not depend on a
    // working directory.
    BoardRecord board;
    QString error;
    if (!snapshotfile::load(options.snapshotFile, &board, &error)) {
        std::fprintf(stderr, "kelvane: %s\n", qUtf8Printable(error));
        return false;
    }
    *arguments =
        QStringList{QStringLiteral("--snapshot"), QFileInfo(options.snapshotFile).absoluteFilePath()};
    return true;
}

} // namespace

int runMainWindow(QApplication& app, const LaunchOptions& options) {
    QStringList boardArguments;
    if (!demoBoardArguments(options, &boardArguments))
        return 2;
    // Declared before the window and so destroyed after it: the board is still there while the
    // window shuts down. Without the demo option it is never started.
    BoardProcess board(boardArguments);
    if (options.demo) {
        if (!board.start()) {
            std::fprintf(stderr, "kelvane: %s\n", qUtf8Printable(board.error()));
            return 1;
        }
        qInfo() << "demo board" << board.processId() << board.portPath();
        // Whatever the demo's settings dialog stores stays out of the user's settings.
        settingsstore::setOrganisation(settingsstore::demoOrganisation());
    }

    // Created after the demo's organisation has been set, so that settings loaded by the window
    // come from the demo's store.
    UIDemo01 window;
    window.show();
    if (options.demo)
        window.openDemoPort(board.portPath());

    // The tour does nothing until start() is called, so it can exist without a folder.
    ScreenshotTour tour(window, options.screenshotFolder);
    if (!options.screenshotFolder.isEmpty()) {
        // One picture that could not be saved is enough for exit code 1.
        QObject::connect(&tour, &ScreenshotTour::finished, &app,
                         [](bool allSaved) { QCoreApplication::exit(allSaved ? 0 : 1); });
        // The zero timer puts the start inside exec(); an exit() called before the event loop runs
        // would have no effect.
        QTimer::singleShot(0, &tour, &ScreenshotTour::start);
    }
    return app.exec();
}
