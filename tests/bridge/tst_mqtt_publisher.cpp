/*
 * Runs MqttPublisher against a real mosquitto broker on a local port and checks both ends: what
 * other clients receive, and which connection changes linkChanged reports. The tests keep the
 * broker's files in a temporary directory, hand a state to the publisher before, during or after
 * an outage, and read the broker with TopicWatcher or a signal spy. Delivery and reconnection take
 * place while the waiting macros run the event loop, so results are awaited before they are
 * compared. Outages, a killed process, logins and TLS failures are made for real, not simulated.
 */
#include "bridge/mqtt_publisher.h"
#include "support/broker_config.h"
#include "support/broker_process.h"
#include "support/test_authority.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>

namespace {

// Upper limit of one wait in milliseconds. The waits end as soon as their condition holds, so a
// generous value costs time only when a test fails.
constexpr int CONNECT_MS = 30000;
const QString BOARD = QStringLiteral("KV0016");

// One sensor config is enough here: for KV0016 its topic is
// homeassistant/sensor/kelvane_KV0016/soc/config.
QList<hadiscovery::Message> discoveryOf(const QString& board) {
    return {{"homeassistant/sensor/kelvane_" + board + "/soc/config", R"({"name":"State of charge"})"}};
}

// Topic, one space, payload: the form in which a watcher lists a message, so that a whole message
// can be compared as one string.
QString line(const QString& topic, const QByteArray& payload) {
    return topic + ' ' + QString::fromUtf8(payload);
}

QString stateLine(const QString& board, const QByteArray& state) {
    return line("kelvane/" + board + "/state", state);
}

QString availabilityLine(const QString& board, const char* availability) {
    return line("kelvane/" + board + "/availability", availability);
}

// The connection changes the publisher reported, one "up: line" each.
QStringList changes(const QSignalSpy& spy) {
    // Each entry of the spy holds the arguments of one linkChanged signal: first whether the link
    // is up, then the text.
    QStringList seen;
    for (const QList<QVariant>& change : spy)
        seen << (change.at(0).toBool() ? "up: " : "down: ") + change.at(1).toString();
    return seen;
}

} // namespace

// Qt Test runs the private slots in the order of their declaration. A slot ending in _data fills
// the table for the slot of the same name, which then runs once per row.
class TestMqttPublisher : public QObject {
    Q_OBJECT

private slots:
    void init();
    void publishesStateAvailabilityAndDiscoveryRetained();
    void killedProcessLeavesEveryBoardOffline();
    void reconnectsAndPublishesOnlyTheLatestState();
    void waitsForABrokerThatIsDownAtStart();
    void logsInWithTheConfiguredUser_data();
    void logsInWithTheConfiguredUser();
    void keepsTryingAfterATlsFailure_data();
    void keepsTryingAfterATlsFailure();

private:
    // Outlives the broker of a test, which is a local of the test function, and is replaced only
    // when the next init() runs.
    std::unique_ptr<QTemporaryDir> dir;
};

// Runs before every test and every data row, so no password file, certificate or broker file is
// carried over. The assignment deletes the previous directory with its contents.
void TestMqttPublisher::init() {
    dir = std::make_unique<QTemporaryDir>();
}

void TestMqttPublisher::publishesStateAvailabilityAndDiscoveryRetained() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher live(broker.port());
    MqttPublisher publisher(brokerAt(broker.port()), BOARD);
    const QByteArray state = R"({"cells":[{"cell":1,"mV":3312}],"soc":65})";
    // Discovery and state are given before start(), so the publisher has to hold them until it is
    // connected.
    publisher.setDiscovery({discoveryOf(BOARD), {}});
    publisher.publishState(state);
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    KELVANE_WAIT_FOR_LINE(live, stateLine(BOARD, state));

    // A client that comes later gets them from the broker, which kept them.
    TopicWatcher later(broker.port());
    // This watcher is created after the state has already been delivered, so only a retained
    // message can reach it.
    KELVANE_WAIT_FOR_LINE(later, stateLine(BOARD, state));
    KELVANE_WAIT_FOR_LINE(later, availabilityLine(BOARD, "online"));
    const hadiscovery::Message discovery = discoveryOf(BOARD).first();
    KELVANE_WAIT_FOR_LINE(later, line(discovery.topic, discovery.payload));
}

// SIGKILL cannot be caught, so the process has no chance to say "offline" itself: the broker does
// it with the last will of each connection. An MQTT connection carries one will, so a single
// connection shared by the three boards would not do.
void TestMqttPublisher::killedProcessLeavesEveryBoardOffline() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    TopicWatcher watcher(broker.port());
    QProcess holder;
    // Needs KELVANE_BIN_DIR to name the directory of the helper program. If it is unset, the
    // program does not start and the wait for its first line fails.
    holder.start(qEnvironmentVariable("KELVANE_BIN_DIR") + "/publisher_holder",
                 {QString::number(broker.port()), "3"});
    QTRY_VERIFY_WITH_TIMEOUT(holder.canReadLine(), CONNECT_MS);
    QCOMPARE(holder.readLine(), "ready\n");
    const QStringList boards = {"held-1", "held-2", "held-3"};
    // All boards must be seen online before the kill, so that the later "offline" is known to
    // follow a working connection.
    for (const QString& board : boards)
        KELVANE_WAIT_FOR_LINE(watcher, availabilityLine(board, "online"));

    ::kill(static_cast<pid_t>(holder.processId()), SIGKILL);
    QVERIFY(holder.waitForFinished());
    for (const QString& board : boards)
        KELVANE_WAIT_FOR_LINE(watcher, availabilityLine(board, "offline"));
}

// State 65 goes out while connected, 64 and 63 while the broker is down. After the reconnect the
// broker must hold 63, the last one given.
void TestMqttPublisher::reconnectsAndPublishesOnlyTheLatestState() {
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(), broker.log().constData());
    MqttPublisher publisher(brokerAt(broker.port()), BOARD);
    QSignalSpy linkChanges(&publisher, &MqttPublisher::linkChanged);
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 1, CONNECT_MS);
    publisher.publishState(R"({"soc":65})");

    broker.stop();
    // The loss must be noticed before the next states are published; otherwise they could still be
    // handed to the old connection.
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 2, CONNECT_MS);
    publisher.publishState(R"({"soc":64})");
    publisher.publishState(R"({"soc":63})");
    QVERIFY2(broker.start(), broker.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 3, CONNECT_MS);
    TopicWatcher watcher(broker.port());
    KELVANE_WAIT_FOR_LINE(watcher, stateLine(BOARD, R"({"soc":63})"));
    KELVANE_WAIT_FOR_LINE(watcher, availabilityLine(BOARD, "online"));

    // One address is compared with the messages from before and after the restart, so
    // BrokerProcess has to keep its port through stop() and start().
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    const QStringList seen = changes(linkChanges);
    // Checked before the entries are read by index, since at() must not be called beyond the end
    // of the list.
    QCOMPARE(seen.size(), 3);
    QCOMPARE(seen.at(0), "up: connected to broker " + where);
    QVERIFY2(seen.at(1).startsWith("down: lost the broker " + where + ": "), qPrintable(seen.at(1)));
    QCOMPARE(seen.at(2), "up: connected to broker " + where);
    QVERIFY(!watcher.seen().contains(stateLine(BOARD, R"({"soc":64})")));
}

// start() has to succeed with no broker listening: the failure arrives as a "down" change, and the
// state given earlier is published once the broker appears. The port is already used before the
// broker starts, so it must be fixed at construction.
void TestMqttPublisher::waitsForABrokerThatIsDownAtStart() {
    BrokerProcess broker(dir->path());
    MqttPublisher publisher(brokerAt(broker.port()), BOARD);
    QSignalSpy linkChanges(&publisher, &MqttPublisher::linkChanged);
    publisher.publishState(R"({"soc":65})");
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 1, CONNECT_MS);
    QVERIFY(!publisher.isConnected());

    QVERIFY2(broker.start(), broker.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 2, CONNECT_MS);
    TopicWatcher watcher(broker.port());
    KELVANE_WAIT_FOR_LINE(watcher, stateLine(BOARD, R"({"soc":65})"));
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    const QStringList seen = changes(linkChanges);
    QVERIFY2(seen.at(0).startsWith("down: cannot reach the broker " + where + ": "), qPrintable(seen.at(0)));
    QCOMPARE(seen.at(1), "up: connected to broker " + where);
}

void TestMqttPublisher::logsInWithTheConfiguredUser_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("change");
    // The space, the colon and the non-ASCII letter make the login succeed only if the password
    // reaches the broker unaltered.
    QTest::newRow("the broker's user") << "bridge"
                                       << "pa ss:wörd"
                                       << "up: connected to broker";
    QTest::newRow("a wrong password") << "bridge"
                                      << "guess"
                                      << "down: cannot reach the broker";
    QTest::newRow("no user") << ""
                             << ""
                             << "down: cannot reach the broker";
}

void TestMqttPublisher::logsInWithTheConfiguredUser() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, change);
    const QString passwords = dir->filePath("passwords");
    // The option -b takes the password from the command line instead of prompting for it, and -c
    // creates the file.
    QCOMPARE(QProcess::execute("mosquitto_passwd", {"-b", "-c", passwords, "bridge", "pa ss:wörd"}), 0);
    BrokerProcess broker(dir->path());
    QVERIFY2(broker.start(passwords), broker.log().constData());
    BrokerConfig config = brokerAt(broker.port());
    config.user = user;
    config.password = password;
    MqttPublisher publisher(config, BOARD);
    QSignalSpy linkChanges(&publisher, &MqttPublisher::linkChanged);
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    // The first change decides the row: a refused login must be reported as "down" without an "up"
    // before it.
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 1, CONNECT_MS);
    const QString seen = changes(linkChanges).first();
    QVERIFY2(seen.startsWith(change), qPrintable(seen));
}

void TestMqttPublisher::keepsTryingAfterATlsFailure_data() {
    QTest::addColumn<bool>("firstWithTls");
    QTest::addColumn<QString>("brokerSaid"); // by the first broker, once per attempt
    // The client sends this TLS alert when it cannot trace the broker's certificate to an
    // authority it knows, and the broker logs it.
    QTest::newRow("a certificate of another authority") << true << "alert unknown ca";
    QTest::newRow("a listener without TLS") << false << "New connection from 127.0.0.1";
}

// The first broker cannot be trusted; the client says so once, with what to check, and tries
// again until the broker it can trust is there.
void TestMqttPublisher::keepsTryingAfterATlsFailure() {
    QFETCH(bool, firstWithTls);
    QFETCH(QString, brokerSaid);
    // The client is given only the certificate of "trusted", so a broker with a certificate from
    // "other" must fail its check.
    TestAuthority trusted(dir->path(), "trusted");
    TestAuthority other(dir->path(), "other");
    QVERIFY2(trusted.make(), qPrintable(trusted.error()));
    QVERIFY2(other.make(), qPrintable(other.error()));
    BrokerProcess broker(dir->path());
    QVERIFY2(firstWithTls ? broker.startWithTls(other.serverCertificate(), other.serverKey())
                          : broker.start(),
             broker.log().constData());
    BrokerConfig config = brokerAt(broker.port());
    config.caFile = trusted.certificate();
    MqttPublisher publisher(config, BOARD);
    QSignalSpy linkChanges(&publisher, &MqttPublisher::linkChanged);
    QString error;
    QVERIFY2(publisher.start(&error), qPrintable(error));
    // Two entries in the broker's log prove a second attempt. Only then does a single linkChanged
    // show that the repeated failure was not reported again.
    QTRY_VERIFY2_WITH_TIMEOUT(broker.log().count(brokerSaid.toUtf8()) >= 2, broker.log().constData(),
                              CONNECT_MS);
    QCOMPARE(linkChanges.size(), 1);
    const QString failure = changes(linkChanges).first();
    const QString where = QStringLiteral("127.0.0.1:%1").arg(broker.port());
    QVERIFY2(failure.startsWith("down: cannot reach the broker " + where + ": TLS handshake failed ("),
             qPrintable(failure));
    QVERIFY2(failure.contains(config.caFile), qPrintable(failure));

    // Only the broker is replaced. The publisher is neither restarted nor reconfigured, so the
    // "up" must come from its own retries.
    broker.stop();
    QVERIFY2(broker.startWithTls(trusted.serverCertificate(), trusted.serverKey()), broker.log().constData());
    QTRY_COMPARE_WITH_TIMEOUT(linkChanges.size(), 2, CONNECT_MS);
    QCOMPARE(changes(linkChanges).last(), "up: connected to broker " + where);
    QVERIFY(publisher.isConnected());
}

QTEST_GUILESS_MAIN(TestMqttPublisher)
#include "tst_mqtt_publisher.moc"
