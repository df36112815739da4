// The energy and charge counters against profiles whose integrals are known, read at uneven
// intervals with the board's resolution (mA, mV), and gaps that are not bridged.

#include "health/pack_health.h"

#include <QtTest>
#include <cmath>
#include <random>

namespace {

using packhealth::PackHealth;
using packhealth::PackReading;

constexpr double PI = 3.14159265358979323846;
constexpr double RELATIVE_TOLERANCE = 0.005;
constexpr uint32_t DESIGN_CAPACITY_MAH = 100000;

// A pack whose current and voltage follow known functions of time (s).
struct Profile {
    std::function<double(double)> amps;
    std::function<double(double)> volts;
};

PackReading readingAt(const Profile& profile, double seconds) {
    PackReading reading;
    reading.timeMs = std::llround(seconds * 1000);
    reading.currentMa = static_cast<int32_t>(std::lround(profile.amps(seconds) * 1000));
    reading.packMv = static_cast<uint32_t>(std::lround(profile.volts(seconds) * 1000));
    reading.designCapacityMah = DESIGN_CAPACITY_MAH;
    return reading;
}

// Readings 2 to 4 s apart from 0 to `seconds`, in a random order of intervals of a fixed seed.
QVector<double> readingTimes(double seconds) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> interval(2, 4);
    QVector<double> times{0};
    while (times.last() < seconds)
        times << times.last() + interval(rng);
    return times;
}

void compareWithin(double actual, double expected) {
    QVERIFY2(std::abs(actual - expected) <= RELATIVE_TOLERANCE * std::abs(expected),
             qPrintable(QStringLiteral("%1, expected %2").arg(actual).arg(expected)));
}

} // namespace

class EnergyCountersTest : public QObject {
    Q_OBJECT
private slots:
    void knownIntegrals_data();
    void knownIntegrals();
    void gapIsNotBridged_data();
    void gapIsNotBridged();
};

void EnergyCountersTest::knownIntegrals_data() {
    QTest::addColumn<int>("profile");
    QTest::addColumn<double>("chargedAh");
    QTest::addColumn<double>("dischargedAh");
    QTest::addColumn<double>("chargedWh");
    QTest::addColumn<double>("dischargedWh");
    // 50 A out of a pack at 51.2 V for an hour.
    QTest::newRow("constant discharge") << 0 << 0.0 << 50.0 << 0.0 << 2560.0;
    // 20 A amplitude, 300 s period, 10 periods; the voltage rises 0.05 V per A charging:
    // each half period moves 20 A · 300 s / π, and 51.2 V · that ± 0.05 V · 20² A² · 300 s / 4.
    const double halfPeriodAh = 20.0 * 300 / PI / 3600;
    const double squareTermWh = 0.05 * 400 * 300 / 4 / 3600;
    QTest::newRow("sine, the voltage following the current")
        << 1 << 10 * halfPeriodAh << 10 * halfPeriodAh << 10 * (51.2 * halfPeriodAh + squareTermWh)
        << 10 * (51.2 * halfPeriodAh - squareTermWh);
}

void EnergyCountersTest::knownIntegrals() {
    QFETCH(int, profile);
    QFETCH(double, chargedAh);
    QFETCH(double, dischargedAh);
    QFETCH(double, chargedWh);
    QFETCH(double, dischargedWh);
    const Profile profiles[] = {
        {[](double) { return -50.0; }, [](double) { return 51.2; }},
        {[](double t) { return 20 * std::sin(2 * PI * t / 300); },
         [](double t) { return 51.2 + 0.05 * 20 * std::sin(2 * PI * t / 300); }},
    };
    const double seconds = profile == 0 ? 3600 : 3000;
    PackHealth health;
    QVector<double> times = readingTimes(seconds);
    times.last() = seconds;
    for (double t : times)
        health.add(readingAt(profiles[profile], t));

    const packhealth::HealthReport report = health.report();
    QCOMPARE(report.energyGaps, 0);
    for (const auto& [actual, expected] : {std::pair{report.energy.chargedAh, chargedAh},
                                           {report.energy.dischargedAh, dischargedAh},
                                           {report.energy.chargedWh, chargedWh},
                                           {report.energy.dischargedWh, dischargedWh}}) {
        if (expected == 0)
            QCOMPARE(actual, 0.0);
        else
            compareWithin(actual, expected);
    }
    QVERIFY(report.equivalentCycles);
    QCOMPARE(*report.equivalentCycles, report.energy.dischargedAh * 1000 / DESIGN_CAPACITY_MAH);
}

void EnergyCountersTest::gapIsNotBridged_data() {
    QTest::addColumn<double>("gapSeconds");
    QTest::addColumn<bool>("bridged");
    QTest::newRow("8 s, under three intervals of 3 s") << 8.0 << true;
    QTest::newRow("10 s, over three intervals") << 10.0 << false;
    QTest::newRow("ten minutes") << 600.0 << false;
}

// 30 A charging, read every 3 s for an hour, with one longer interval in the middle.
void EnergyCountersTest::gapIsNotBridged() {
    QFETCH(double, gapSeconds);
    QFETCH(bool, bridged);
    const Profile charging{[](double) { return 30.0; }, [](double) { return 52.0; }};
    PackHealth health;
    double t = 0;
    for (int k = 0; k < 1200; ++k, t += 3) {
        if (k == 600)
            t += gapSeconds - 3;
        health.add(readingAt(charging, t));
    }
    const double last = t - 3;
    const double integratedSeconds = bridged ? last : last - gapSeconds;
    const packhealth::HealthReport report = health.report();
    QCOMPARE(report.energyGaps, bridged ? 0 : 1);
    QVERIFY(std::abs(report.energy.chargedAh - 30 * integratedSeconds / 3600) < 1e-9);
    QVERIFY(std::abs(report.energy.chargedWh - 30 * 52 * integratedSeconds / 3600) < 1e-6);
    QCOMPARE(report.energy.dischargedAh, 0.0);
}

QTEST_GUILESS_MAIN(EnergyCountersTest)
#include "tst_energy_counters.moc"
