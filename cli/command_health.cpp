/*
 * Works out a pack's health from recorded journals, with no board involved. Every path is checked
 * first; then the files go one after another through a single HistoryRowFeed into a single
 * PackHealth, so several journals add up to one report. The report is printed as JSON or as text
 * put together by the helpers here. A file that fails ends the command without a partial report.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "cli/input_file.h"
#include "health/health_json.h"
#include "health/recording_file.h"

#include <QJsonDocument>

namespace {

using packhealth::CellHealth;
using packhealth::HealthReport;

// Gives text such as "0.412 ± 0.031 mΩ at 24.5 °C (7 windows)"; the temperature is left out when
// the estimate carries none.
QString resistanceText(const CellHealth& cell) {
    if (!cell.resistance)
        return QStringLiteral("not enough current swing yet");
    const packhealth::ResistanceEstimate& r = *cell.resistance;
    QString text = QStringLiteral("%1 ± %2 mΩ").arg(r.milliohms, 0, 'f', 3).arg(r.spreadMilliohms, 0, 'f', 3);
    if (r.temperatureC)
        text += QStringLiteral(" at %1 °C").arg(*r.temperatureC, 0, 'f', 1);
    return text + QStringLiteral(" (%1 windows)").arg(r.windows);
}

// The cell number is padded to two places, so the lines of cells 9 and 10 stay aligned.
QString cellLine(const CellHealth& cell) {
    return QStringLiteral("cell %1: %2; deviation %3 mV, highest %4 times, lowest %5 times")
        .arg(cell.cell, 2)
        .arg(resistanceText(cell))
        .arg(cell.standing.deviationMv, 0, 'f', 1)
        .arg(cell.standing.timesHighest)
        .arg(cell.standing.timesLowest);
}

// Why the resistance has no estimate yet, or how much lies behind it.
QString windowsLine(const packhealth::WindowTally& w) {
    // Each arg() fills the lowest place still open, so the calls must keep the order of the
    // numbers in the text.
    return QStringLiteral(
               "resistance windows: %1 fitted of %2 judged; left out: %3 too little current swing, %4 SOC "
               "unknown, at a steep end or moving, %5 too few readings; %6 broken off by readings too "
               "far apart")
        .arg(w.fitted)
        .arg(w.judged)
        .arg(w.tooLittleSwing)
        .arg(w.socOutOfBounds)
        .arg(w.tooFewSamples)
        .arg(w.interrupted);
}

QString reportText(const HealthReport& report) {
    QStringList lines;
    for (const CellHealth& cell : report.cells)
        lines << cellLine(cell);
    // The cell number is used only when there is a reason; without one there is no cell to name.
    lines << (report.weakest.reason == packhealth::WeakestReason::None
                  ? QStringLiteral("weakest cell: none yet")
                  : QStringLiteral("weakest cell: %1 (%2)")
                        .arg(report.weakest.cell)
                        .arg(packhealth::weakestReasonText(report.weakest)));
    const packhealth::EnergyTotals& e = report.energy;
    lines << QStringLiteral("charged: %1 Wh, %2 Ah").arg(e.chargedWh, 0, 'f', 3).arg(e.chargedAh, 0, 'f', 3);
    lines << QStringLiteral("discharged: %1 Wh, %2 Ah")
                 .arg(e.dischargedWh, 0, 'f', 3)
                 .arg(e.dischargedAh, 0, 'f', 3);
    // Without a value the line says so, since printing 0 would read as a pack that was never
    // cycled.
    lines << (report.equivalentCycles
                  ? QStringLiteral("equivalent full cycles: %1").arg(*report.equivalentCycles, 0, 'f', 3)
                  : QStringLiteral("equivalent full cycles: unknown (no design capacity recorded)"));
    lines << QStringLiteral("readings: %1, gaps not bridged: %2").arg(report.readings).arg(report.energyGaps);
    lines << windowsLine(report.windows);
    return lines.join(QLatin1Char('\n'));
}

} // namespace

// The files are read in the order given, each row as it comes.
int runHealth(const CliOptions& options) {
    if (options.commandArguments.isEmpty()) {
        printError(QStringLiteral("usage: health JOURNAL.csv... [--json]"));
        return exitcode::USAGE;
    }
    // A separate pass before any reading, so a mistyped last name is reported at once and not
    // after all the files ahead of it have been worked through.
    for (const QString& path : options.commandArguments) {
        const QString problem = inputFileProblem(path);
        if (!problem.isEmpty()) {
            printError(problem);
            return exitcode::FAILED;
        }
    }
    packhealth::PackHealth health;
    // Both live outside the loop, so the rows of every file reach the same totals. The feed works
    // on health and is therefore declared after it.
    packhealth::HistoryRowFeed feed(health);
    for (const QString& path : options.commandArguments) {
        QString error;
        if (!packhealth::feedRecordingFile(path, feed, error)) {
            printError(error);
            return exitcode::FAILED;
        }
    }
    const HealthReport report = health.report();
    printResult(
        options.json
            ? QString::fromUtf8(QJsonDocument(packhealth::reportJson(report)).toJson(QJsonDocument::Compact))
            : reportText(report));
    return exitcode::OK;
}
