#pragma once

#include "app/profiles/media_server_user_profile.h"
#include "app/utils/json.h"
#include "app/utils/json/decoded_json.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// What the Plex account services report about the signed-in user: the
// playback language profile and the managed users of the Plex Home. Read
// leniently from the account's answers and from stored records; what toJson
// writes reads back equal.

namespace zorvan {

struct PlexUserProfile
{
    bool autoSelectAudio = true;
    std::optional<QString> defaultAudioLanguage;
    std::optional<QStringList> defaultAudioLanguages;
    std::optional<QString> defaultSubtitleLanguage;
    std::optional<QStringList> defaultSubtitleLanguages;

    // Reads the members from the "profile" object when there is one, else from `map`.
    static PlexUserProfile fromJson(const JsonValue &map);
    // {"profile": {...}} with absent members as null.
    Json toJson() const;
    // The backend-neutral form track selection reads.
    MediaServerUserProfile toMediaServerUserProfile() const;

    friend bool operator==(const PlexUserProfile &, const PlexUserProfile &) = default;
};

struct PlexHomeUser
{
    qint64 id = 0;
    QString uuid;
    QString title = QStringLiteral("Unknown");
    std::optional<QString> username;
    std::optional<QString> email;
    std::optional<QString> friendlyName;
    QString thumb;
    bool hasPassword = false;
    bool restricted = false;
    std::optional<qint64> updatedAt;
    bool admin = false;
    bool guest = false;
    bool isProtected = false; // "protected": switching to the user needs a PIN

    static PlexHomeUser fromJson(const JsonValue &map);
    Json toJson() const;

    friend bool operator==(const PlexHomeUser &, const PlexHomeUser &) = default;
};

struct PlexHome
{
    qint64 id = 0;
    QList<PlexHomeUser> users;

    // "users" must be a list of objects or absent; FormatException otherwise.
    static PlexHome fromJson(const JsonValue &map);
    Json toJson() const;
    // The first admin user in list order.
    std::optional<PlexHomeUser> adminUser() const;

    friend bool operator==(const PlexHome &, const PlexHome &) = default;
};

} // namespace zorvan
