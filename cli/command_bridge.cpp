/*
 * Keeps a set of serial lines polled until it is interrupted. After the configuration loads and
 * the interrupt watch stands, one Bridge is started and each configured port gets its own
 * BusPoller working with it. From then on an event loop carries everything, and an interrupt quits
 * it. A failure before that ends the command with an exit code.
 */
#include "bridge/bridge.h"
#include "bridge/bridge_config.h"
#include "bridge/bus_poller.h"
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/interrupt_signals.h"

#include <QEventLoop>
#include <memory>
#include <vector>

// Polls every line of the configuration until Ctrl-C or SIGTERM. A configuration that cannot be
// used starts nothing.
int runBridge(const CliOptions& options) {
    QString error;
    const std::optional<BridgeConfig> config =
        BridgeConfig::load(options.configFile, ConnectionSettings::load(), &error);
    if (!config) {
        printError(error);
        return exitcode::USAGE;
    }
    InterruptSignals interrupts;
    if (!interrupts.isWatching()) {
        printError(QStringLiteral("cannot watch for interrupts"));
        return exitcode::FAILED;
    }
    Bridge bridge(config->broker, config->ports, config->pollSeconds);
    QObject::connect(&bridge, &Bridge::logLine, [](const QString& line) { printError(line); });
    if (!bridge.start(&error)) {
        printError(error);
        return exitcode::FAILED;
    }
    // Declared after the bridge so that the pollers, which are handed a reference to it, are
    // destroyed before it is.
    std::vector<std::unique_ptr<BusPoller>> pollers;
    for (const PortConfig& port : config->ports) {
        pollers.push_back(std::make_unique<BusPoller>(port, bridge, config->pollSeconds));
        pollers.back()->setReadOnly(config->readOnly);
        QObject::connect(pollers.back().get(), &BusPoller::logLine,
                         [](const QString& line) { printError(line); });
        pollers.back()->start();
    }
    QEventLoop loop;
    QObject::connect(&interrupts, &InterruptSignals::interrupted, &loop, &QEventLoop::quit);
    loop.exec();
    return exitcode::OK;
}
