/*
 * Formats traffic as coloured, time-stamped rich text and turns typed hexadecimal digits into
 * bytes.
 */
#include "upgrade/traffic_log.h"

namespace trafficlog {

QString line(Direction direction, const QByteArray& bytes, const QTime& time) {
    const bool sent = direction == Direction::Sent;
    QString text =
        sent ? QStringLiteral("<font color=\"#FF0000\">[") : QStringLiteral("<font color=\"#0000FF\">[");
    text += time.toString(QStringLiteral("hh:mm:ss:zzz"));
    text += sent ? QStringLiteral("] TX→") : QStringLiteral("] RX←");
    // Three characters for each byte and eight for the closing tag with its blank.
    text.reserve(text.size() + 3 * bytes.size() + 8);
    for (char byte : bytes)
        text += QStringLiteral("%1 ").arg(static_cast<uint8_t>(byte), 2, 16, QLatin1Char('0')).toUpper();
    text += QStringLiteral("</font> ");
    return text;
}

QByteArray parseHex(const QString& digits) {
    QByteArray bytes;
    bytes.reserve(digits.size() / 2);
    // "3B1" gives the single byte 0x3B. A pair such as "zz" becomes a zero byte, so callers must
    // filter the input.
    for (int i = 0; i + 1 < digits.size(); i += 2)
        bytes.append(static_cast<char>(digits.midRef(i, 2).toUInt(nullptr, 16)));
    return bytes;
}

} // namespace trafficlog
