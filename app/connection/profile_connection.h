#pragma once

#include "app/media/items/field_table.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace zorvan {

// What `ProfileConnection::copyWith` replaces; a field not given is kept,
// an optional one given as `absent` is cleared.
struct ProfileConnectionChanges
{
    std::optional<QString> profileId;
    std::optional<QString> connectionId;
    Change<QString> userToken;
    std::optional<QString> userIdentifier;
    std::optional<bool> isDefault;
    Change<QDateTime> tokenAcquiredAt;
    Change<QDateTime> lastUsedAt;
};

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
    ProfileConnection copyWith(const ProfileConnectionChanges &changes) const;
    // "ProfileConnection(profileId: ..., ...)"; the token shows only whether it is set.
    QString toString() const;
    friend bool operator==(const ProfileConnection &, const ProfileConnection &) = default;
};

} // namespace zorvan
