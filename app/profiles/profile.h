#pragma once

#include "app/media/items/field_table.h"
#include "app/utils/enum_traits.h"
#include "app/utils/json.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <variant>

namespace zorvan {

struct PlexHomeUser;

// The two kinds of profile; stored by id ("local", "plex_home").
enum class ProfileKind { local, plexHome };

QString profileKindId(ProfileKind kind);
// Raises ArgumentError "Unknown ProfileKind id: <id>" for any other text.
ProfileKind profileKindFromId(const QString &id);

// What `LocalProfile::copyWith` replaces: a name not given (or none) keeps
// the name; `pinHash` and `lastUsedAt` given as `absent` are cleared.
struct LocalProfileChanges
{
    std::optional<QString> displayName;
    Change<QString> pinHash;
    Change<QDateTime> lastUsedAt;
};

// What `PlexHomeProfile::copyWith` replaces, by the same rules.
struct PlexHomeProfileChanges
{
    std::optional<QString> displayName;
    Change<QDateTime> lastUsedAt;
};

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
    LocalProfile copyWith(const LocalProfileChanges &changes) const;
    // "Profile.local(id: ..., ...)"; the PIN hash shows only whether it is set.
    QString toString() const;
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
    PlexHomeProfile copyWith(const PlexHomeProfileChanges &changes) const;
    // "Profile.plexHome(id: ..., ...)".
    QString toString() const;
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
    // The profile of one Home user of the Plex account `parentConnectionId`.
    static PlexHomeProfile virtualPlexHome(const QString &parentConnectionId, const PlexHomeUser &user,
                                           std::optional<QDateTime> lastUsedAt = std::nullopt);

    ProfileKind kind() const { return isLocal() ? ProfileKind::local : ProfileKind::plexHome; }
    bool isLocal() const { return std::holds_alternative<LocalProfile>(m_value); }
    const LocalProfile *local() const { return std::get_if<LocalProfile>(&m_value); }
    const PlexHomeProfile *plexHome() const { return std::get_if<PlexHomeProfile>(&m_value); }

    const QString &id() const;
    const QString &displayName() const;
    bool isPinProtected() const;
    const std::optional<QString> &avatarThumbUrl() const;
    qint64 sortOrder() const;
    const QDateTime &createdAt() const;
    const std::optional<QDateTime> &lastUsedAt() const;
    // The same profile with `lastUsedAt` replaced.
    Profile withLastUsedAt(std::optional<QDateTime> lastUsedAt) const;
    QString toString() const;
    const std::variant<LocalProfile, PlexHomeProfile> &value() const { return m_value; }

    // local: {"pinHash": text or null}; plex_home: {"parentConnectionId",
    // "restricted", "admin", "protected"}.
    Json toConfigJson() const;

    friend bool operator==(const Profile &, const Profile &) = default;

private:
    std::variant<LocalProfile, PlexHomeProfile> m_value;
};

// "plex-home-<account connection id>-<home user uuid>".
QString plexHomeProfileId(const QString &accountConnectionId, const QString &homeUserUuid);

// Checks a local profile's PIN without activating it: false for a Plex Home
// profile (Plex checks those), true for a local profile without a PIN,
// otherwise `verifyPin` of the stored hash.
bool verifyProfilePin(const Profile &profile, const QString &pin);

// Outcomes and reactions of the identity layer.
ZORVAN_ENUM(PlexHomeSwitchStatus, success, failed, cancelled)
ZORVAN_ENUM(ProfileActivationOutcome, activated, cancelled, failed)
ZORVAN_ENUM(PostRemovalRoute, staySignedIn, signedOut)
ZORVAN_ENUM(ProfileInvalidationAction, none, invalidateNow)

} // namespace zorvan
