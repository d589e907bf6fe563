#pragma once

#include "app/media/items/server_id.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace zorvan {

// "<serverId>:<itemId>": names one item, library or playlist across servers.
inline QString buildGlobalKey(QStringView serverId, QStringView itemId)
{
    QString key;
    key.reserve(serverId.size() + itemId.size() + 1);
    key.append(serverId).append(QLatin1Char(':')).append(itemId);
    return key;
}

// "<profileId>|<serverId>:<itemId>": a profile's sync rule.
inline QString buildProfileScopedGlobalKey(QStringView profileId, QStringView serverId, QStringView itemId)
{
    return profileId.toString() + QLatin1Char('|') + buildGlobalKey(serverId, itemId);
}

struct ParsedGlobalKey
{
    ServerId serverId;
    QString id;
};

// Splits at the first colon. No colon, or a colon first, gives nullopt; a blank
// server part is refused with the ServerId error. The id may be empty and may
// hold further colons.
std::optional<ParsedGlobalKey> parseGlobalKey(const QString &key);

} // namespace zorvan
