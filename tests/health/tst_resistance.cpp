// Each cell's internal resistance against the simulated pack, in simulated time with known truth:
// every cell found within ±10 % and the weak cell named within the cycles the README states, and
// no estimate at all where the pack does not show its resistance.

#include "health/pack_health.h"
#include "support/simulated_cycles.h"

#include <QtTest>

namespace {

using packhealth::PackHealth;
using packhealth::WeakestReason;

// Counted from 1, as the report numbers its cells.
constexpr int WEAK_CELL = 7;
constexpr double HEALTHY_MOHM = 0.8;
constexpr double WEAK_MOHM = 3.0;
// Relative to the true value: the weak cell may come out between 2.7 and 3.3 mΩ, a healthy one
// between 0.72 and 0.88 mΩ.
constexpr double TOLERANCE = 0.10;
// The README's figure for the scenario: 10 A load steps, a read cycle every 3 s.
constexpr int CYCLES_TO_NAME_THE_WEAK_CELL = 300;
// Simulated hours. At a cycle every 3 s they make 2400 cycles, eight times what the README
// scenario needs to name the weak cell.
constexpr int HOURS_WITHOUT_ESTIMATE = 2;

double trueResistance(int cell) {
    return cell == WEAK_CELL ? WEAK_MOHM : HEALTHY_MOHM;
}

// Covers MAX_CELLS whatever the pack's series count, so it holds for 16 and 32 cells alike. The
// pack counts cells from 0, so cell 7 is set at index 6.
void giveTrueResistances(SimulatedCycles& cycles) {
    for (int cell = 1; cell <= packhealth::MAX_CELLS; ++cell)
        cycles.pack().setCellResistance(cell - 1, trueResistance(cell));
}

} // namespace

// Each test feeds simulated cycles straight into PackHealth and checks its report, with no link or
// window between. Time is simulated, so hours of readings need no waiting.
class ResistanceTest : public QObject {
    Q_OBJECT
private slots:
    void everyCellFoundAndTheWeakOneNamed_data();
    void everyCellFoundAndTheWeakOneNamed();
    void noEstimateWherePackShowsNoResistance_data();
    void noEstimateWherePackShowsNoResistance();
};

void ResistanceTest::everyCellFoundAndTheWeakOneNamed_data() {
    QTest::addColumn<uint>("seed");
    QTest::addColumn<int>("pollMs");
    QTest::addColumn<double>("swingA");
    QTest::addColumn<int>("cells");
    QTest::addColumn<int>("cycles");
    // Several seeds, so that the result does not hang on one random sequence. 300 cycles of 3 s
    // are 15 minutes of pack time, as are the 450 of 2 s below; the smaller 5 A steps get 400 of 5
    // s, over 33 minutes.
    for (uint seed : {1u, 2u, 3u, 4u, 5u})
        QTest::addRow("README scenario, seed %u", seed)
            << seed << 3000 << 10.0 << 16 << CYCLES_TO_NAME_THE_WEAK_CELL;
    QTest::newRow("32 cells, 2 s") << 6u << 2000 << 10.0 << 32 << 450;
    QTest::newRow("5 s, 5 A steps") << 7u << 5000 << 5.0 << 16 << 400;
}

void ResistanceTest::everyCellFoundAndTheWeakOneNamed() {
    QFETCH(uint, seed);
    QFETCH(int, pollMs);
    QFETCH(double, swingA);
    QFETCH(int, cells);
    QFETCH(int, cycles);
    SimulatedCycles simulated(seed, pollMs);
    // Cell count, resistances and load are all set before the first cycle is taken, so every
    // reading comes from the same pack.
    simulated.setSeriesCells(cells);
    giveTrueResistances(simulated);
    // The pack takes milliamperes: a swing of 10 A is passed as 10000.
    simulated.pack().setLoadSteps(swingA * 1000);
    PackHealth health;
    for (int k = 0; k < cycles; ++k)
        health.add(simulated.next());

    const packhealth::HealthReport report = health.report();
    QCOMPARE(int(report.cells.size()), cells);
    for (const packhealth::CellHealth& cell : report.cells) {
        QVERIFY2(cell.resistance, qPrintable(QStringLiteral("cell %1 has no estimate").arg(cell.cell)));
        // For the weak cell, 2.85 mΩ gives 2.85 / 3.0 - 1 = -0.05 and passes, while 3.4 mΩ gives
        // about 0.13 and fails.
        const double error = cell.resistance->milliohms / trueResistance(cell.cell) - 1;
        QVERIFY2(std::abs(error) <= TOLERANCE,
                 qPrintable(QStringLiteral("cell %1: %2 mΩ").arg(cell.cell).arg(cell.resistance->milliohms)));
        QVERIFY(cell.resistance->spreadMilliohms > 0);
        QVERIFY(cell.resistance->temperatureC);
    }
    QCOMPARE(report.weakest.cell, WEAK_CELL);
    QCOMPARE(report.weakest.reason, WeakestReason::HighestResistance);
}

// With a constant current there is no change for the cell voltages to answer. The other rows do
// have load steps, but near either end of the charge or with readings too far apart.
void ResistanceTest::noEstimateWherePackShowsNoResistance_data() {
    QTest::addColumn<int>("pollMs");
    QTest::addColumn<double>("steadyA"); // 0: load steps of 10 A
    QTest::addColumn<double>("soc");
    QTest::newRow("constant current") << 3000 << -20.0 << 0.65;
    QTest::newRow("steep end, nearly empty") << 3000 << 0.0 << 0.04;
    QTest::newRow("steep end, nearly full") << 3000 << 0.0 << 0.96;
    QTest::newRow("cycles 30 s apart") << 30000 << 0.0 << 0.65;
}

void ResistanceTest::noEstimateWherePackShowsNoResistance() {
    QFETCH(int, pollMs);
    QFETCH(double, steadyA);
    QFETCH(double, soc);
    SimulatedCycles simulated(1, pollMs);
    giveTrueResistances(simulated);
    simulated.pack().setStateOfCharge(soc);
    if (steadyA != 0)
        simulated.pack().holdSteady(steadyA * 1000);
    else
        simulated.pack().setLoadSteps(10000);
    PackHealth health;
    // The loop ends on simulated time, not on a count: 2400 readings at 3 s, but 240 at 30 s.
    while (simulated.nowMs() < HOURS_WITHOUT_ESTIMATE * 3600000LL)
        health.add(simulated.next());

    const packhealth::HealthReport report = health.report();
    QVERIFY(!report.hasResistance());
    // A weakest cell may still be named for another reason, just not for a resistance that was
    // never estimated.
    QVERIFY(report.weakest.reason != WeakestReason::HighestResistance);
    // Zero here means no window was fitted at all, not that fits were made and left out of the
    // report.
    QCOMPARE(report.windows.fitted, 0);
}

QTEST_GUILESS_MAIN(ResistanceTest)
#include "tst_resistance.moc"
