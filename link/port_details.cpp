/*
 * Collects what the system knows about a serial port as labelled pairs in a fixed order, and joins
 * them into one text with labels supplied by the caller.
 */
#include "link/port_details.h"

#include <QSerialPortInfo>
#include <QStringList>

namespace portdetails {

namespace {

QString usbId(quint16 id) {
    // Pads to four lower-case hexadecimal digits, the usual form of USB ids: 0x403 becomes "0403".
    return QStringLiteral("%1").arg(id, 4, 16, QLatin1Char('0'));
}

} // namespace

PortDetails of(const QSerialPortInfo& info) {
    // An id the port lacks is left as an empty text rather than formatted as "0000", so the filter
    // below drops it.
    const PortDetails all = {
        {PortDetail::Path, info.systemLocation()},
        {PortDetail::Description, info.description()},
        {PortDetail::Manufacturer, info.manufacturer()},
        {PortDetail::SerialNumber, info.serialNumber()},
        {PortDetail::VendorId, info.hasVendorIdentifier() ? usbId(info.vendorIdentifier()) : QString()},
        {PortDetail::ProductId, info.hasProductIdentifier() ? usbId(info.productIdentifier()) : QString()},
    };
    PortDetails known;
    for (const auto& detail : all) {
        if (!detail.second.isEmpty())
            known.append(detail);
    }
    return known;
}

QString describe(const PortDetails& details, const std::function<QString(PortDetail)>& label,
                 const QString& separator) {
    QStringList parts;
    for (const auto& detail : details)
        parts << label(detail.first) + QStringLiteral(": ") + detail.second;
    return parts.join(separator);
}

} // namespace portdetails
