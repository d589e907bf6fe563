#pragma once

#include <QString>

#include <optional>

namespace zorvan {

struct PlexHomeProfileIdParts
{
    QString accountConnectionId;
    QString homeUserUuid;
};

// "plex-home-<account connection id>-<home user uuid>", where the uuid is
// 8-4-4-4-12 or sixteen hexadecimal digits; none for any other id.
std::optional<PlexHomeProfileIdParts> parsePlexHomeProfileId(const QString &profileId);
// The home user's uuid for a Plex Home profile id, otherwise the id itself.
QString profileUserScope(const QString &profileId);
// "user_" + scope + "_" + key; the bare key for an empty profile id.
QString profileScopedPrefsKey(const QString &profileId, const QString &key);

} // namespace zorvan
