#pragma once

#include "app/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace zorvan {

// The two kinds of profile; stored by id ("local", "plex_home").
enum class ProfileKind { local, plexHome };

QString profileKindId(ProfileKind kind);
// Raises ArgumentError "Unknown ProfileKind id: <id>" for any other text.
ProfileKind profileKindFromId(const QString &id);

// A profile the application owns.
struct LocalProfile
{
    QString id; // "local-<version 4 uuid>"
    QString displayName;
    std::optional<QString> avatarThumbUrl;
    std::optional<QString> pinHash; // absent or empty: no PIN
    qint64 sortOrder = 0; // creation time in ms since the epoch
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;

    bool isPinProtected() const { return pinHash && !pinHash->isEmpty(); }
    friend bool operator==(const LocalProfile &, const LocalProfile &) = default;
};

// A profile that mirrors a Plex Home user of a signed-in Plex account.
struct PlexHomeProfile
{
    QString id; // "plex-home-<account connection id>-<home user uuid>"
    QString displayName;
    std::optional<QString> avatarThumbUrl;
    QString parentConnectionId;
    std::optional<QString> plexHomeUserUuid;
    bool plexRestricted = false;
    bool plexAdmin = false;
    bool plexProtected = false;
    qint64 sortOrder = 1; // 0 for the Home's administrator
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;

    bool isPinProtected() const { return plexProtected; }
    friend bool operator==(const PlexHomeProfile &, const PlexHomeProfile &) = default;
};

// The columns of one profiles row.
struct ProfileRow
{
    QString id;
    QString kind;
    QString displayName;
    std::optional<QString> avatarThumbUrl;
    Json json; // the decoded config_json
    qint64 sortOrder = 0;
    QDateTime createdAt;
    std::optional<QDateTime> lastUsedAt;
};

// A person using the application.
class Profile
{
public:
    Profile(LocalProfile local) : m_value(std::move(local)) {}
    Profile(PlexHomeProfile plexHome) : m_value(std::move(plexHome)) {}

    // A profile from its row; an unknown kind raises ArgumentError, a
    // "pinHash" that is neither text nor null a TypeError.
    static Profile fromRow(const ProfileRow &row);

    ProfileKind kind() const { return isLocal() ? ProfileKind::local : ProfileKind::plexHome; }
    bool isLocal() const { return std::holds_alternative<LocalProfile>(m_value); }
    const LocalProfile *local() const { return std::get_if<LocalProfile>(&m_value); }
    const PlexHomeProfile *plexHome() const { return std::get_if<PlexHomeProfile>(&m_value); }

    const QString &id() const;
    const QString &displayName() const;
    bool isPinProtected() const;

    // local: {"pinHash": text or null}; plex_home: {"parentConnectionId",
    // "restricted", "admin", "protected"}.
    Json toConfigJson() const;

    friend bool operator==(const Profile &, const Profile &) = default;

private:
    std::variant<LocalProfile, PlexHomeProfile> m_value;
};

// "plex-home-<account connection id>-<home user uuid>".
QString plexHomeProfileId(const QString &accountConnectionId, const QString &homeUserUuid);

} // namespace zorvan
