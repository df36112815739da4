#pragma once

#include <QString>

// The topics of one board under the bridge's topic prefix.
namespace boardtopics {

// The state JSON, as `kelvane-cli read` prints it.
inline QString state(const QString& prefix, const QString& boardId) {
    return prefix + QLatin1Char('/') + boardId + QLatin1String("/state");
}

// "online" or "offline", retained; the client's last will says "offline".
inline QString availability(const QString& prefix, const QString& boardId) {
    return prefix + QLatin1Char('/') + boardId + QLatin1String("/availability");
}

inline const char* const ONLINE = "online";
inline const char* const OFFLINE = "offline";

} // namespace boardtopics
