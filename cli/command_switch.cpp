#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/link_session.h"
#include "monitor/switch_controls.h"
#include "params/eeprom_map.h"
#include "session/parameter_jobs.h"
#include "session/switch_jobs.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <functional>
#include <memory>
#include <optional>

namespace {

// The four functions kept as bits of the EEPROM's switch byte.
const struct {
    const char* name;
    int bit;
} SWITCH_BITS[] = {{"charge-mos", 0}, {"discharge-mos", 1}, {"pre-charge", 2}, {"pre-discharge", 3}};

// The two functions switched by their own commands.
const struct {
    const char* name;
    recordcells::Switch which;
} FUNCTION_SWITCHES[] = {{"heating", recordcells::Switch::Heating},
                         {"balancing", recordcells::Switch::Balancing}};

const char* const SWITCH_NAMES = "charge-mos, discharge-mos, pre-charge, pre-discharge, heating or balancing";

QString stateName(bool on) {
    return on ? QStringLiteral("on") : QStringLiteral("off");
}

std::optional<bool> parseState(const QString& text) {
    if (text == QLatin1String("on"))
        return true;
    if (text == QLatin1String("off"))
        return false;
    return std::nullopt;
}

// The state the board reports, printed whether or not it is the one asked for.
int printState(QJsonObject result, const QString& name, bool asked, bool state) {
    result.insert("switch", name);
    result.insert("asked", stateName(asked));
    result.insert("state", stateName(state));
    result.insert("asAsked", state == asked);
    printResult(QString::fromUtf8(QJsonDocument(result).toJson(QJsonDocument::Compact)));
    if (state == asked)
        return exitcode::OK;
    printError(QStringLiteral("the board kept %1 %2").arg(name, stateName(state)));
    return exitcode::FAILED;
}

// Only the bit is written; the byte the board sends back afterwards tells what it kept.
int switchBit(LinkSession& session, const QString& name, int bit, bool on) {
    const std::unique_ptr<FieldWriteJob> job(FieldWriteJob::switchBit(bit, on));
    if (!session.runToEnd(*job))
        return exitcode::FAILED;
    const BoardImage& image = session.board().image();
    if (!image.isFromBoard(eeprommap::SWITCH_FLAGS, 1)) {
        printError(QStringLiteral("the board did not send the switch byte back"));
        return exitcode::FAILED;
    }
    const uint8_t flags = image.bytes()[eeprommap::SWITCH_FLAGS];
    return printState({{"bit", bit}, {"switchByte", flags}}, name, on, switchcontrols::isBitOn(flags, bit));
}

// The board's reply to the command carries the state it took.
int switchFunction(LinkSession& session, const QString& name, recordcells::Switch which, bool on) {
    FunctionSwitchJob job(which, on);
    if (!session.runToEnd(job))
        return exitcode::FAILED;
    return printState({}, name, on, session.board().live().isOn(which));
}

// What switching the function of that name on or off runs; none for an unknown name.
std::function<int(LinkSession&, bool)> switchNamed(const QString& name) {
    for (const auto& entry : SWITCH_BITS) {
        if (name == QLatin1String(entry.name))
            return [name, bit = entry.bit](LinkSession& session, bool on) {
                return switchBit(session, name, bit, on);
            };
    }
    for (const auto& entry : FUNCTION_SWITCHES) {
        if (name == QLatin1String(entry.name))
            return [name, entry](LinkSession& session, bool on) {
                return switchFunction(session, name, entry.which, on);
            };
    }
    return {};
}

} // namespace

int runSwitch(LinkSession& session, const CliOptions& options) {
    const QString& name = options.commandArguments.at(0);
    const QString& state = options.commandArguments.at(1);
    const std::function<int(LinkSession&, bool)> run = switchNamed(name);
    if (!run) {
        printError(QStringLiteral("unknown switch \"%1\" (%2)")
                       .arg(escapedForTerminal(name), QLatin1String(SWITCH_NAMES)));
        return exitcode::USAGE;
    }
    const std::optional<bool> on = parseState(state);
    if (!on) {
        printError(QStringLiteral("a switch goes on or off, not \"%1\"").arg(escapedForTerminal(state)));
        return exitcode::USAGE;
    }
    return run(session, *on);
}
