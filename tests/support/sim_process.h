#pragma once

#include "sim/board_process.h"

#include <QStringList>
#include <memory>

// The tests start the simulated board with the one launcher the demo and the benchmarks use.
using SimProcess = BoardProcess;

// Starts the simulated board with these arguments into sim; false, with the reason logged, when it
// does not start.
bool startSim(std::unique_ptr<SimProcess>& sim, const QStringList& arguments = {});

// The shipped parameter template, default.bin, next to the programs under test.
QString templatePath();
