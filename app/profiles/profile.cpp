/*
 * Converts profiles to and from their stored form and answers questions about a profile whichever
 * kind it is. A Profile wraps a variant of LocalProfile and PlexHomeProfile: the shared getters
 * visit it, while code that needs one kind asks local() or plexHome() for a pointer.
 * Profile::fromRow reads the config JSON that toConfigJson writes, so the key names in both have
 * to change together. Plex Home profiles can also be built straight from a Home user. Changes are
 * made on copies, and the original profile stays as it was.
 */
#include "app/profiles/profile.h"

#include "app/connection/identity_times.h"
#include "app/models/plex/plex_account_models.h"
#include "app/profiles/profile_pin.h"
#include "app/utils/errors.h"
#include "app/utils/text/optional_text.h"

#include <QStringList>

namespace zorvan {

// The ids are stored in the kind column and used in queries, so a changed text no longer matches
// rows already written. Whatever is not local gets "plex_home"; a third enumerator would need its
// own case here.
QString profileKindId(ProfileKind kind)
{
    return kind == ProfileKind::local ? QStringLiteral("local") : QStringLiteral("plex_home");
}

// The match is exact and case-sensitive: "Local" raises just as an unknown word does.
ProfileKind profileKindFromId(const QString &id)
{
    if (id == u"local")
        return ProfileKind::local;
    if (id == u"plex_home")
        return ProfileKind::plexHome;
    throw ArgumentError(QStringLiteral("Unknown ProfileKind id: ") + id, QStringLiteral("id"), id);
}

Profile Profile::fromRow(const ProfileRow &row)
{
    // The kind is settled before the config is looked at, so an unknown kind raises whatever the
    // JSON holds.
    if (profileKindFromId(row.kind) == ProfileKind::plexHome) {
        // Plex Home profiles are rebuilt from the Home's users; a row keeps
        // only what is needed to recognise it.
        const auto flag = [&row](const char *key) {
            // A config that is not an object gives end() on both sides, so the flag reads as
            // false, as it does for a missing key or a null. Only a present value of another type
            // raises.
            const auto it = row.json.is_object() ? row.json.find(key) : row.json.end();
            if (it == row.json.end() || it->is_null())
                return false;
            if (!it->is_boolean())
                throw TypeError(QStringLiteral("Profile config: \"%1\" is not a boolean").arg(QLatin1String(key)));
            return it->get<bool>();
        };
        // Read more leniently than the flags: a missing parent, or one that is not text, becomes
        // an empty string instead of an error.
        QString parent;
        if (row.json.is_object())
            if (const auto it = row.json.find("parentConnectionId"); it != row.json.end() && it->is_string())
                parent = QString::fromStdString(it->get<std::string>());
        // The user's uuid is left unset because toConfigJson does not write it, so a profile that
        // had one does not compare equal after a round trip through its row. The key "protected"
        // decides by being present, even when null: {"protected": null, "hasPassword": true} gives
        // false, and "hasPassword" counts only without it.
        return PlexHomeProfile{.id = row.id,
                               .displayName = row.displayName,
                               .avatarThumbUrl = row.avatarThumbUrl,
                               .parentConnectionId = parent,
                               .plexHomeUserUuid = std::nullopt,
                               .plexRestricted = flag("restricted"),
                               .plexAdmin = flag("admin"),
                               .plexProtected = row.json.is_object() && row.json.contains("protected")
                                       ? flag("protected")
                                       : flag("hasPassword"),
                               .sortOrder = row.sortOrder,
                               .createdAt = row.createdAt,
                               .lastUsedAt = row.lastUsedAt};
    }
    // A missing key and a null both mean no PIN. A value of the wrong type raises instead, since
    // reading it as no PIN would unlock the profile.
    std::optional<QString> pinHash;
    if (row.json.is_object()) {
        if (const auto it = row.json.find("pinHash"); it != row.json.end() && !it->is_null()) {
            if (!it->is_string())
                throw TypeError(QStringLiteral("Profile config: \"pinHash\" is not a text"));
            pinHash = QString::fromStdString(it->get<std::string>());
        }
    }
    return LocalProfile{.id = row.id,
                        .displayName = row.displayName,
                        .avatarThumbUrl = row.avatarThumbUrl,
                        .pinHash = pinHash,
                        .sortOrder = row.sortOrder,
                        .createdAt = row.createdAt,
                        .lastUsedAt = row.lastUsedAt};
}

namespace {

QString flagText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// "<name>(<field>: <value>, ...)".
QString textForm(const QString &name, const QList<std::pair<const char *, QString>> &fields)
{
    // Fields appear in the order given, and an empty list still prints the brackets. For example,
    // name "P" with id "a" and n "b" gives "P(id: a, n: b)".
    QStringList parts;
    for (const auto &[field, value] : fields)
        parts << QLatin1String(field) + QStringLiteral(": ") + value;
    return name + QLatin1Char('(') + parts.join(QStringLiteral(", ")) + QLatin1Char(')');
}

} // namespace

// Starting from a full copy carries over every field the changes do not name, such as id, avatar
// and sort order. The display name can be replaced but not cleared, whereas the hash and last use
// can be cleared too.
LocalProfile LocalProfile::copyWith(const LocalProfileChanges &changes) const
{
    LocalProfile copy = *this;
    if (changes.displayName)
        copy.displayName = *changes.displayName;
    changes.pinHash.applyTo(copy.pinHash);
    changes.lastUsedAt.applyTo(copy.lastUsedAt);
    return copy;
}

QString LocalProfile::toString() const
{
    // The hash stays out of logs; its place shows only whether there is one.
    return textForm(QStringLiteral("Profile.local"),
                    {{"id", id},
                     {"displayName", displayName},
                     {"avatarThumbUrl", textOrNull(avatarThumbUrl)},
                     {"pinHash", pinHash ? QStringLiteral("<set>") : QStringLiteral("null")},
                     {"sortOrder", QString::number(sortOrder)},
                     {"createdAt", identityTimeText(createdAt)},
                     {"lastUsedAt", identityTimeText(lastUsedAt)}});
}

// The parent, uuid and Plex flags have no entry in the changes, so they pass through untouched.
PlexHomeProfile PlexHomeProfile::copyWith(const PlexHomeProfileChanges &changes) const
{
    PlexHomeProfile copy = *this;
    if (changes.displayName)
        copy.displayName = *changes.displayName;
    changes.lastUsedAt.applyTo(copy.lastUsedAt);
    return copy;
}

QString PlexHomeProfile::toString() const
{
    return textForm(QStringLiteral("Profile.plexHome"),
                    {{"id", id},
                     {"displayName", displayName},
                     {"avatarThumbUrl", textOrNull(avatarThumbUrl)},
                     {"parentConnectionId", parentConnectionId},
                     {"plexHomeUserUuid", textOrNull(plexHomeUserUuid)},
                     {"plexRestricted", flagText(plexRestricted)},
                     {"plexAdmin", flagText(plexAdmin)},
                     {"plexProtected", flagText(plexProtected)},
                     {"sortOrder", QString::number(sortOrder)},
                     {"createdAt", identityTimeText(createdAt)},
                     {"lastUsedAt", identityTimeText(lastUsedAt)}});
}

// The id depends only on the connection and the user, so building the profile again yields the
// same id. The fixed creation time likewise lets two builds from equal data compare equal. The
// title stands in when there is no friendly name, and the administrator gets sort order 0, ahead
// of the others at 1.
PlexHomeProfile Profile::virtualPlexHome(const QString &parentConnectionId, const PlexHomeUser &user,
                                         std::optional<QDateTime> lastUsedAt)
{
    // Made once: a local time asks the C library for the zone each time.
    static const QDateTime epoch = QDateTime::fromMSecsSinceEpoch(0);
    return PlexHomeProfile{.id = plexHomeProfileId(parentConnectionId, user.uuid),
                           .displayName = user.friendlyName.value_or(user.title),
                           .avatarThumbUrl = user.thumb.isEmpty() ? std::nullopt : std::optional(user.thumb),
                           .parentConnectionId = parentConnectionId,
                           .plexHomeUserUuid = user.uuid,
                           .plexRestricted = user.restricted,
                           .plexAdmin = user.admin,
                           .plexProtected = user.isProtected,
                           .sortOrder = user.admin ? 0 : 1,
                           .createdAt = epoch,
                           .lastUsedAt = std::move(lastUsedAt)};
}

// The reference points into this Profile, so it must not outlive it. The lambda spells out its
// reference return type because plain deduction would return a copy, leaving the caller with a
// reference to a dead temporary; the other getters that return references do the same.
const QString &Profile::id() const
{
    return std::visit([](const auto &p) -> const QString & { return p.id; }, m_value);
}

const QString &Profile::displayName() const
{
    return std::visit([](const auto &p) -> const QString & { return p.displayName; }, m_value);
}

// Each kind applies its own rule: a local profile needs a non-empty hash, a Plex Home profile goes
// by its plexProtected flag.
bool Profile::isPinProtected() const
{
    return std::visit([](const auto &p) { return p.isPinProtected(); }, m_value);
}

const std::optional<QString> &Profile::avatarThumbUrl() const
{
    return std::visit([](const auto &p) -> const std::optional<QString> & { return p.avatarThumbUrl; }, m_value);
}

qint64 Profile::sortOrder() const
{
    return std::visit([](const auto &p) { return p.sortOrder; }, m_value);
}

const QDateTime &Profile::createdAt() const
{
    return std::visit([](const auto &p) -> const QDateTime & { return p.createdAt; }, m_value);
}

const std::optional<QDateTime> &Profile::lastUsedAt() const
{
    return std::visit([](const auto &p) -> const std::optional<QDateTime> & { return p.lastUsedAt; }, m_value);
}

// One lambda serves both kinds because both change structs have a member called lastUsedAt. The
// members not named take their defaults, which keep the current values.
Profile Profile::withLastUsedAt(std::optional<QDateTime> lastUsedAt) const
{
    return std::visit([&lastUsedAt](const auto &p) { return Profile(p.copyWith({.lastUsedAt = lastUsedAt})); },
                      m_value);
}

QString Profile::toString() const
{
    return std::visit([](const auto &p) { return p.toString(); }, m_value);
}

// Holds only what has no column of its own; name, avatar, sort order and times are stored beside
// it in the row.
Json Profile::toConfigJson() const
{
    Json json = Json::object();
    if (const LocalProfile *p = local()) {
        json["pinHash"] = p->pinHash ? Json(p->pinHash->toStdString()) : Json(nullptr);
        return json;
    }
    // The variant has just two alternatives, so a profile that is not local has a plexHome()
    // pointer to follow.
    const PlexHomeProfile &p = *plexHome();
    json["parentConnectionId"] = p.parentConnectionId.toStdString();
    json["restricted"] = p.plexRestricted;
    json["admin"] = p.plexAdmin;
    json["protected"] = p.plexProtected;
    return json;
}

// parsePlexHomeProfileId takes this form apart again, so prefix, order and separator must agree
// with it.
QString plexHomeProfileId(const QString &accountConnectionId, const QString &homeUserUuid)
{
    return QStringLiteral("plex-home-") + accountConnectionId + QLatin1Char('-') + homeUserUuid;
}

bool verifyProfilePin(const Profile &profile, const QString &pin)
{
    const LocalProfile *local = profile.local();
    if (!local)
        return false;
    if (!local->isPinProtected())
        return true;
    // isPinProtected() has just shown that the hash is present and not empty, so the optional can
    // be dereferenced.
    return verifyPin(pin, *local->pinHash);
}

} // namespace zorvan
