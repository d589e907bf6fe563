#pragma once

#include "app/utils/json/decoded_json.h"

#include <QString>

#include <optional>

namespace zorvan {

// The signed-in user as the server reports it.
struct SeerrUser
{
    qint64 id = 0;
    std::optional<QString> displayName;
    std::optional<qint64> permissions;

    // "id" must be a number (its fraction dropped): TypeError otherwise.
    // "displayName" a text or none, "permissions" a number or none.
    static SeerrUser fromJson(const JsonValue &value);
    // As fromJson(), none where it would throw.
    static std::optional<SeerrUser> tryFromJson(const JsonValue &value);

    bool operator==(const SeerrUser &) const = default;
};

// What a server tells anyone before sign-in (GET /settings/public).
struct SeerrPublicSettings
{
    bool initialized = false;
    std::optional<QString> applicationTitle;
    bool localLogin = true;
    bool mediaServerLogin = true;
    // 1 Plex, 2 Jellyfin, 3 Emby.
    std::optional<int> mediaServerType;
    bool movie4kEnabled = false;
    bool series4kEnabled = false;
    bool partialRequestsEnabled = true;

    // The application title when it is a non-empty text, otherwise "Seerr".
    QString instanceLabel() const;
    // Each member when it is present and of its type, its default otherwise.
    static SeerrPublicSettings fromJson(const JsonValue &value);

    bool operator==(const SeerrPublicSettings &) const = default;
};

} // namespace zorvan
