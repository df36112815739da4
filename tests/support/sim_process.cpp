/*
 * Launches the simulated board for a test and finds the parameter template; a failed start still
 * leaves the new process object in sim.
 */
#include "support/sim_process.h"

#include <QDebug>

bool startSim(std::unique_ptr<SimProcess>& sim, const QStringList& arguments) {
    sim = std::make_unique<SimProcess>(arguments);
    if (sim->start())
        return true;
    qWarning() << "simulator:" << sim->error();
    return false;
}

QString templatePath() {
    return SimProcess::binDir() + QStringLiteral("/default.bin");
}
