#pragma once

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorvan {

// Links one profile to one connection with the token the profile uses on it
// (plain in memory, protected in the table).
struct ProfileConnection
{
    QString profileId;
    QString connectionId;
    std::optional<QString> userToken;
    QString userIdentifier; // the Plex Home user's uuid or the Jellyfin/Emby user id
    bool isDefault = false;
    std::optional<QDateTime> tokenAcquiredAt;
    std::optional<QDateTime> lastUsedAt;

    bool hasToken() const { return userToken && !userToken->isEmpty(); }
    friend bool operator==(const ProfileConnection &, const ProfileConnection &) = default;
};

} // namespace zorvan
