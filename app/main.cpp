/*
 * Starts the program in a fixed order: platform choice, application object, options,
 * single-instance check, logging, styling, and then the main window, whose result becomes the exit
 * code.
 */
#include "app/appinit.h"
#include "app/log_handler.h"
#include "app/single_instance.h"
#include "app/startup.h"
#include "app/style_sheet.h"
#include "widgets/dialogs.h"

#include <QApplication>
#include <QDebug>
#include <QTextCodec>
#include <cstdio>

int main(int argc, char* argv[]) {
    // Has to precede QApplication, which loads the platform plugin in its constructor.
    if (!choosePlatform(argc, argv)) {
        std::fprintf(stderr, "%s\n", NO_DISPLAY_MESSAGE);
        return 1;
    }
    QApplication app(argc, argv);
    QCoreApplication::setApplicationVersion(QStringLiteral(KELVANE_VERSION));
    QTextCodec::setCodecForLocale(QTextCodec::codecForName("utf-8"));
    const LaunchOptions options = LaunchOptions::parse(app);
    // Only the simulated board's pack may be switched without a person answering.
    if (options.demo)
        Dialogs::allowAutoAnswer();

    // Lives on main's stack, so the segment is held until the main window has returned.
    SingleInstanceGuard guard(SingleInstanceGuard::applicationKey());
    if (!guard.tryAcquire()) {
        Dialogs::information(nullptr, QStringLiteral("Warning"), QStringLiteral("Software is running"));
        return 0;
    }

    // Installed only after the guard succeeded, so a refused second copy leaves the running copy's
    // log alone.
    qInstallMessageHandler(outputMessage);
    qInfo() << "-------------" << QCoreApplication::applicationName()
            << QCoreApplication::applicationVersion() << "start-------------";

    stylesheet::applyResource(app, QStringLiteral(":/qss/psblue.css"));
    AppInit::get()->installOnApplication();
    return runMainWindow(app, options);
}
