/*
 * Checks how a failed attempt to open a port is explained and how a port is described in text. The
 * access check, the path rule and the classification are tried alone first, then together through
 * SerialPortManager, whose openFailure gives the reason after openPort. Real files and
 * pseudo-terminals supply the permissions. Cases that need access to be denied are skipped for
 * root, whom file modes do not stop.
 */
#include "link/port_access.h"
#include "link/port_details.h"
#include "link/serial_port_manager.h"
#include "support/pty_pair.h"

#include <QSerialPortInfo>
#include <QTemporaryDir>
#include <QtTest>
#include <sys/stat.h>
#include <unistd.h>

namespace {

bool runsAsRoot() {
    return ::geteuid() == 0;
}

// A file of the given mode in a directory of its own.
QString fileWithMode(const QTemporaryDir& dir, mode_t mode) {
    const QString path = dir.filePath(QStringLiteral("device"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        return QString();
    // The mode is set after the file is written and closed, because a file without write
    // permission could not be opened for writing.
    file.close();
    ::chmod(QFile::encodeName(path).constData(), mode);
    return path;
}

// The enum value serves as the index, so the labels have to stand in the order of PortDetail.
QString englishLabel(PortDetail detail) {
    return QStringList{"path", "description", "manufacturer", "serial", "vendor", "product"}.at(
        static_cast<int>(detail));
}

} // namespace

// Lets these types be used as QTest columns; without it addColumn and QFETCH do not compile for
// them.
Q_DECLARE_METATYPE(PortOpenFailure)
Q_DECLARE_METATYPE(PortDetails)

class PortAccess : public QObject {
    Q_OBJECT
private slots:
    // A permission error alone is ambiguous. If the device file may be read and written, the
    // refusal must come from another holder, so the port is in use; if not, access is missing.
    // Other errors stay Other whatever the access check says.
    void classify_data() {
        QTest::addColumn<int>("error");
        QTest::addColumn<bool>("accessible");
        QTest::addColumn<PortOpenFailure>("failure");

        QTest::newRow("permission, device not accessible")
            << int(QSerialPort::PermissionError) << false << PortOpenFailure::NoAccess;
        QTest::newRow("permission, device accessible: held by another program")
            << int(QSerialPort::PermissionError) << true << PortOpenFailure::InUse;
        QTest::newRow("missing device")
            << int(QSerialPort::DeviceNotFoundError) << false << PortOpenFailure::Other;
        QTest::newRow("resource error on an accessible device")
            << int(QSerialPort::ResourceError) << true << PortOpenFailure::Other;
        QTest::newRow("open error") << int(QSerialPort::OpenError) << true << PortOpenFailure::Other;
    }

    void classify() {
        QFETCH(int, error);
        QFETCH(bool, accessible);
        QFETCH(PortOpenFailure, failure);
        QString checked;
        // Stands in for the real access check, so a row can set the answer without a device. It
        // records the path it was asked about.
        const auto check = [&](const QString& path) {
            checked = path;
            return accessible;
        };
        QCOMPARE(portaccess::classify(QSerialPort::SerialPortError(error), "/dev/ttyUSB3", check), failure);
        // Only a permission error depends on the access check, so only then must it have been
        // called, and with the path unchanged.
        if (error == QSerialPort::PermissionError)
            QCOMPARE(checked, QStringLiteral("/dev/ttyUSB3"));
    }

    void accessCheckFollowsTheFileMode_data() {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("accessible");
        QTest::newRow("0600") << 0600 << true;
        // Reading alone is not enough, since a port is opened for both directions.
        QTest::newRow("0400: read only") << 0400 << false;
        QTest::newRow("0000") << 0000 << false;
    }

    void accessCheckFollowsTheFileMode() {
        QFETCH(int, mode);
        QFETCH(bool, accessible);
        // Only the rows that expect a refusal are skipped, so root still runs the 0600 row.
        if (!accessible && runsAsRoot())
            QSKIP("root may read and write any file; the mode keeps nobody else out");
        QTemporaryDir dir;
        const QString path = fileWithMode(dir, mode_t(mode));
        QVERIFY(!path.isEmpty());
        QCOMPARE(portaccess::canReadAndWrite(path), accessible);
    }

    void devicePath_data() {
        QTest::addColumn<QString>("portName");
        QTest::addColumn<QString>("path");
        QTest::newRow("system name") << "ttyUSB0"
                                     << "/dev/ttyUSB0";
        // The name contains a slash but does not start with one, so it still gets /dev/ in front.
        // Only an absolute path is left as it is.
        QTest::newRow("pseudo-terminal as the port names it") << "pts/4"
                                                              << "/dev/pts/4";
        QTest::newRow("path") << "/dev/ttyACM1"
                              << "/dev/ttyACM1";
    }

    void devicePath() {
        QFETCH(QString, portName);
        QFETCH(QString, path);
        QCOMPARE(portaccess::devicePath(portName), path);
    }

    // A second link on a port that one link holds is told the port is in use, also as root.
    void portHeldByAnotherLinkIsInUse() {
        PtyPair pty;
        QVERIFY(pty.isValid());
        SerialPortManager holder;
        QVERIFY(holder.openPort(pty.slavePath(), SerialParameters()));
        QCOMPARE(holder.openFailure(), PortOpenFailure::None);

        SerialPortManager second;
        // The file mode permits this open, so the failure has to be put down to the holder.
        QVERIFY(!second.openPort(pty.slavePath(), SerialParameters()));
        QCOMPARE(second.openFailure(), PortOpenFailure::InUse);

        // Closing releases the port. The second manager then succeeds, and its earlier InUse must
        // give way to None.
        holder.CloseCom();
        QVERIFY(second.openPort(pty.slavePath(), SerialParameters()));
        QCOMPARE(second.openFailure(), PortOpenFailure::None);
    }

    void deviceWithoutAccessIsNoAccess() {
        if (runsAsRoot())
            QSKIP("root opens a device whatever its mode");
        PtyPair pty;
        QVERIFY(pty.isValid());
        // The result is checked because the test means nothing if the mode was not changed.
        QVERIFY(::chmod(QFile::encodeName(pty.slavePath()).constData(), 0) == 0);
        SerialPortManager m;
        QVERIFY(!m.openPort(pty.slavePath(), SerialParameters()));
        QCOMPARE(m.openFailure(), PortOpenFailure::NoAccess);
    }

    void missingDeviceIsOther() {
        SerialPortManager m;
        QVERIFY(!m.openPort("/dev/ttyUSB-kelvane-missing", SerialParameters()));
        QCOMPARE(m.openFailure(), PortOpenFailure::Other);
    }

    void describe_data() {
        QTest::addColumn<PortDetails>("details");
        QTest::addColumn<QString>("text");
        // Details are joined in list order as label and value. Absent ones leave no gap or
        // separator behind, and an empty list gives an empty text.
        QTest::newRow("nothing known") << PortDetails() << "";
        QTest::newRow("path only") << PortDetails{{PortDetail::Path, "/dev/ttyS0"}} << "path: /dev/ttyS0";
        QTest::newRow("USB adapter")
            << PortDetails{{PortDetail::Path, "/dev/ttyUSB0"},
                           {PortDetail::Manufacturer, "FTDI"},
                           {PortDetail::VendorId, "0403"},
                           {PortDetail::ProductId, "6001"}}
            << "path: /dev/ttyUSB0 | manufacturer: FTDI | vendor: 0403 | product: 6001";
    }

    void describe() {
        QFETCH(PortDetails, details);
        QFETCH(QString, text);
        QCOMPARE(portdetails::describe(details, englishLabel, " | "), text);
    }

    // Only the ports this machine has can be asked; every one names its device file first.
    void everyPortPresentNamesItsDevice() {
        const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
        if (ports.isEmpty())
            QSKIP("this machine lists no serial ports");
        for (const QSerialPortInfo& info : ports) {
            const PortDetails details = portdetails::of(info);
            QVERIFY(!details.isEmpty());
            // The path comes first because a port always has one, while the other details depend
            // on the device and are left out when empty.
            QCOMPARE(details.first(), qMakePair(PortDetail::Path, info.systemLocation()));
            for (const auto& detail : details)
                QVERIFY(!detail.second.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(PortAccess)
#include "tst_port_access.moc"
