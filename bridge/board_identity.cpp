/*
 * Derives the names a board goes by at the broker from its parameter image, or from its line and
 * address. boardId() takes the serial number if canName() accepts it and it is free, else the
 * fallback id, and clientId() builds on the result.
 */
#include "bridge/board_identity.h"

#include "session/read_cycle_job.h"

#include <QSysInfo>
#include <algorithm>

namespace boardidentity {

namespace {

constexpr char16_t FIRST_VISIBLE = u'!';
constexpr char16_t LAST_VISIBLE = u'~';
const QString RESERVED_IN_TOPICS = QStringLiteral("/+#");

bool isVisibleAscii(QChar c) {
    return c.unicode() >= FIRST_VISIBLE && c.unicode() <= LAST_VISIBLE;
}

} // namespace

QString serialNumber(const uint8_t* image) {
    return boardIdentity(image).serialNumber;
}

bool canName(const QString& serialNumber) {
    // The empty case needs its own test, as all_of() is true for an empty range.
    return !serialNumber.isEmpty() && std::all_of(serialNumber.begin(), serialNumber.end(), [](QChar c) {
        return isVisibleAscii(c) && !RESERVED_IN_TOPICS.contains(c);
    });
}

QString fallbackId(const QString& section, uint8_t address) {
    return QStringLiteral("%1-%2").arg(section).arg(address, 2, 16, QLatin1Char('0'));
}

QString boardId(const QString& serialNumber, const QString& section, uint8_t address,
                const QSet<QString>& taken) {
    if (canName(serialNumber) && !taken.contains(serialNumber))
        return serialNumber;
    // Not checked against taken: the caller has to keep each fallback id from being used by
    // another board.
    return fallbackId(section, address);
}

QString clientId(const QString& configured, const QString& boardId) {
    QStringList parts{configured, QSysInfo::machineHostName()};
    if (!boardId.isEmpty())
        parts << boardId;
    return parts.join(QLatin1Char('/'));
}

} // namespace boardidentity
