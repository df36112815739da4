#pragma once

#include "sim/board_process.h"

// The tests start the simulated board with the one launcher the demo and the benchmarks use.
using SimProcess = BoardProcess;
