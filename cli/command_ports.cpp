/*
 * Lists the serial ports the system reports, as one JSON array or as one line of text per port.
 * portdetails::of yields pairs of a PortDetail and its text, and the table here turns the
 * PortDetail into a label for the text or a key for the JSON.
 */
#include "cli/cli_options.h"
#include "cli/commands.h"
#include "cli/console.h"
#include "session/port_choice.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSerialPortInfo>

namespace {

// One detail under two names, such as "serial number" for a reader and "serialNumber" for a
// program.
struct DetailName {
    const char* label;
    const char* jsonKey;
};

// In the order of PortDetail.
constexpr DetailName DETAIL_NAMES[] = {
    {"path", "path"},
    {"description", "description"},
    {"manufacturer", "manufacturer"},
    {"serial number", "serialNumber"},
    {"vendor id", "vendorId"},
    {"product id", "productId"},
};

// The enum value is the index, so a new PortDetail needs its row at the same position in the
// table.
const DetailName& nameOf(PortDetail detail) {
    return DETAIL_NAMES[static_cast<int>(detail)];
}

QString portLine(const QSerialPortInfo& info) {
    const QString details = portdetails::describe(
        portdetails::of(info), [](PortDetail d) { return QLatin1String(nameOf(d).label); },
        QStringLiteral(", "));
    return info.portName() + QStringLiteral("  ") + details;
}

QJsonObject portJson(const QSerialPortInfo& info) {
    QJsonObject port{{"name", info.portName()}};
    for (const auto& detail : portdetails::of(info))
        port.insert(QLatin1String(nameOf(detail.first).jsonKey), detail.second);
    return port;
}

} // namespace

int runPorts(const CliOptions& options) {
    const QList<QSerialPortInfo> ports = QSerialPortInfo::availablePorts();
    // With no ports this form still prints an empty array, while the text form prints nothing;
    // both count as success.
    if (options.json) {
        QJsonArray list;
        for (const QSerialPortInfo& info : ports)
            list.append(portJson(info));
        printResult(QString::fromUtf8(QJsonDocument(list).toJson(QJsonDocument::Compact)));
        return exitcode::OK;
    }
    for (const QSerialPortInfo& info : ports)
        printResult(portLine(info));
    return exitcode::OK;
}
