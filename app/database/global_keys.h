#pragma once

// The global-key rules the database queries rely on: "<serverId>:<itemId>"
// names an item across servers, and a server id is never blank.

#include <QString>

#include <stdexcept>

namespace zorvan::db {

inline QString globalKey(const QString &serverId, const QString &itemId)
{
    return serverId + QLatin1Char(':') + itemId;
}

inline bool isBlankServerId(const QString &serverId) { return serverId.trimmed().isEmpty(); }

// Refuses a blank server id with "ServerId cannot be empty or blank".
inline void requireServerId(const QString &serverId)
{
    if (isBlankServerId(serverId))
        throw std::invalid_argument("ServerId cannot be empty or blank");
}

} // namespace zorvan::db
