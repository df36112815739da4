#pragma once

#include <QList>
#include <QPair>
#include <QString>
#include <functional>

class QSerialPortInfo;

// What the system knows of a serial port, so that two adapters can be told apart.
enum class PortDetail { Path, Description, Manufacturer, SerialNumber, VendorId, ProductId };
using PortDetails = QList<QPair<PortDetail, QString>>;

namespace portdetails {

// The known details in the order of PortDetail, unknown ones left out; USB ids as four
// hexadecimal digits, as the system's own tools write them.
PortDetails of(const QSerialPortInfo& info);

// "label: value" for each detail, joined by separator; the caller names the details in its language.
QString describe(const PortDetails& details, const std::function<QString(PortDetail)>& label,
                 const QString& separator);

} // namespace portdetails
