#pragma once

#include <QSet>
#include <QString>
#include <cstdint>

// The name a board goes by in the broker's topics: its serial number when that can name it alone,
// else the name of its line and its address.
namespace boardidentity {

// The serial number field of a 512-byte parameter image, as the board keeps it.
QString serialNumber(const uint8_t* image);
// Serial numbers that can name a board in a topic: printable ASCII, neither empty nor holding a
// space or a character that MQTT reserves in topics (/, + and #).
bool canName(const QString& serialNumber);
// "<section>-<address in two lowercase hex digits>", e.g. bus1-17.
QString fallbackId(const QString& section, uint8_t address);
// The board's id: its serial number when that can name it and no id in taken is the same, else
// its fallback id.
QString boardId(const QString& serialNumber, const QString& section, uint8_t address,
                const QSet<QString>& taken);

// The client id of a connection of this host to the broker: the configured id, this host's name
// and, for a board's connection, the board's id, joined by slashes, which neither a host name nor a
// board id holds. So no two hosts and no two boards of a host share a client id, and a broker
// never takes one's connection for the other's.
QString clientId(const QString& configured, const QString& boardId = QString());

} // namespace boardidentity
