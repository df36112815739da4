// The pack health view of the real window's history page: its switching beside the table and the
// chart, its texts in English, and its figures against kelvane-cli health on the journal the
// window wrote while reading the simulated board.

#include "app/uidemo01.h"
#include "health/health_json.h"
#include "health/health_tracker.h"
#include "health/pack_health_view.h"
#include "history/history_journal.h"
#include "history/history_page_view.h"
#include "history/record_model.h"
#include "history/trend_chart.h"
#include "link/serial_port_manager.h"
#include "monitor/battery_page_view.h"
#include "session/board_session.h"
#include "support/board_window.h"
#include "support/cli_process.h"
#include "support/sim_process.h"

#include "ui_uidemo01.h"

#include <QJsonDocument>
#include <QSettings>
#include <QTranslator>
#include <QtTest>
#include <memory>

namespace {

// The wait below asks for more than this many rows, since the newest row may still be filling when
// reading stops. At one row every 2 s, 13 rows take about 26 s, well inside the 90 s timeout.
constexpr int CYCLES = 12;
constexpr int POLL_S = 2;
constexpr int CYCLES_TIMEOUT_MS = 90000;

} // namespace

class HealthWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void healthTakesThePlaceOfTableOrChart();
    void textsFollowTheLanguage();
    void windowAndCliAgreeOnTheJournal();

private:
    // Looked up by object name at run time: a renamed widget still compiles but gives a null
    // pointer here.
    QPushButton* button(const char* name) { return window->historyPage->findChild<QPushButton*>(name); }
    QWidget* table() { return window->historyPage->findChild<QWidget*>("tableWidget_2"); }
    PackHealthView* view() { return window->historyPage->healthView(); }

    // Declared before the window so that it is destroyed after it: the window holds the
    // simulator's port open. cleanup() keeps the same order.
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<UIDemo01> window;
};

void HealthWindowTest::init() {
    // Journals and settings outlive a window, so both are cleared to keep one test's rows and
    // choices out of the next.
    QDir(HistoryJournal::defaultFolder()).removeRecursively();
    QSettings(settingsstore::organisation(), settingsstore::applicationName()).clear();
}

void HealthWindowTest::cleanup() {
    window.reset();
    sim.reset();
}

void HealthWindowTest::healthTakesThePlaceOfTableOrChart() {
    window = windowOnPort(QString());
    window->show();
    QVERIFY(QTest::qWaitForWindowExposed(window.get()));
    // isVisible() is true only when every ancestor is shown too, so the history page has to be in
    // front before the checks below mean anything.
    window->ui->btnHistory->click();
    QPushButton* health = button("pushButtonHealth");
    QPushButton* trend = button("pushButtonTrend");
    TrendChart* chart = window->historyPage->trendChart();

    health->click();
    QVERIFY(view()->isVisible() && !table()->isVisible() && !chart->isVisible());
    QVERIFY(health->isChecked());
    QCOMPARE(view()->headline(), QStringLiteral("数据不足"));
    health->click();
    QVERIFY(table()->isVisible() && !view()->isVisible());

    trend->click();
    health->click();
    QVERIFY(view()->isVisible() && !chart->isVisible());
    // The button names the view it would switch to, so with the chart hidden under the health view
    // it still reads "table", and leaving health brings the chart back.
    QCOMPARE(trend->text(), QStringLiteral("表格"));
    health->click();
    QVERIFY(chart->isVisible() && !view()->isVisible() && !health->isChecked());

    // The trend button leaves the health view for what it says.
    health->click();
    // The chart was underneath, so this leads to the table, not back to the chart. The second
    // round starts from the table and ends on the chart.
    trend->click();
    QVERIFY(table()->isVisible() && !view()->isVisible() && !health->isChecked());
    QCOMPARE(trend->text(), QStringLiteral("曲线"));
    health->click();
    trend->click();
    QVERIFY(chart->isVisible() && !view()->isVisible());
}

void HealthWindowTest::textsFollowTheLanguage() {
    window = windowOnPort(QString());
    QTranslator english;
    QVERIFY(english.load(SimProcess::binDir() + QStringLiteral("/translations/en.qm")));
    QCoreApplication::installTranslator(&english);
    // Qt posts the language change to top-level widgets, so the new text appears only once the
    // event loop has run; the plain comparisons after it rely on that wait.
    QTRY_COMPARE(button("pushButtonHealth")->text(), QStringLiteral("Pack health"));
    QCOMPARE(view()->headline(), QStringLiteral("Not enough data"));
    QVERIFY(view()->energyText().startsWith(QStringLiteral("Charged 0.0 Wh / 0.000 Ah")));
    QCoreApplication::removeTranslator(&english);
    QTRY_COMPARE(button("pushButtonHealth")->text(), QStringLiteral("电池健康"));
}

// Load steps of 20 A and a weak cell 7, read every 2 s until CYCLES rows have been journaled.
void HealthWindowTest::windowAndCliAgreeOnTheJournal() {
    QVERIFY(startSim(sim, {"--load-steps", "20", "--weak-cell", "7:3"}));
    window = windowOnOpenPort(sim->portPath(), POLL_S);
    QVERIFY(window->session->link().IsOpen());
    window->ui->btnHistory->click();
    button("pushButtonHealth")->click();
    int repaints = 0;
    // Connected before reading starts, so that the count can match the number of readings exactly.
    connect(window->health, &HealthTracker::changed, this, [&repaints] { ++repaints; });

    window->batteryPage->findChild<QPushButton*>("pushButton_13")->click();
    QTRY_VERIFY_WITH_TIMEOUT(window->records->recordCount() > CYCLES, CYCLES_TIMEOUT_MS);
    window->stopReading();
    // The last cycle has to finish before the completed rows are handed to the tracker and the
    // journal; both must cover the same rows for the reports to be equal.
    QTRY_VERIFY(!window->session->isBusy());
    window->trackCompletedRows();
    window->journalCompletedRows();

    const packhealth::HealthReport report = window->health->report();
    QVERIFY(report.readings >= CYCLES);
    QVERIFY(report.energy.chargedAh > 0 && report.energy.dischargedAh > 0);
    QCOMPARE(repaints, report.readings);
    const CliRun run = runCli({"health", "--json", window->journal->filePath()});
    QCOMPARE(run.exitCode, 0);
    // Compared without tolerance, although the command line works from the journal's texts.
    QCOMPARE(QJsonDocument::fromJson(run.out.toUtf8()).object(), packhealth::reportJson(report));
    QVERIFY(view()->energyText().startsWith(
        QStringLiteral("充电 %1 Wh").arg(report.energy.chargedWh, 0, 'f', 1)));
}

// Widgets need a QApplication, which the guiless main does not create.
QTEST_MAIN(HealthWindowTest)
#include "tst_health_window.moc"
