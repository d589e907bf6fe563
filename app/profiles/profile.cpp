#include "app/profiles/profile.h"

#include "app/utils/errors.h"

namespace zorvan {

QString profileKindId(ProfileKind kind)
{
    return kind == ProfileKind::local ? QStringLiteral("local") : QStringLiteral("plex_home");
}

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
    if (profileKindFromId(row.kind) == ProfileKind::plexHome) {
        // Plex Home profiles are rebuilt from the Home's users; a row keeps
        // only what is needed to recognise it.
        const auto flag = [&row](const char *key) {
            const auto it = row.json.is_object() ? row.json.find(key) : row.json.end();
            if (it == row.json.end() || it->is_null())
                return false;
            if (!it->is_boolean())
                throw TypeError(QStringLiteral("Profile config: \"%1\" is not a boolean").arg(QLatin1String(key)));
            return it->get<bool>();
        };
        QString parent;
        if (row.json.is_object())
            if (const auto it = row.json.find("parentConnectionId"); it != row.json.end() && it->is_string())
                parent = QString::fromStdString(it->get<std::string>());
        return PlexHomeProfile{.id = row.id,
                               .displayName = row.displayName,
                               .avatarThumbUrl = row.avatarThumbUrl,
                               .parentConnectionId = parent,
                               .plexHomeUserUuid = std::nullopt,
                               .plexRestricted = flag("restricted"),
                               .plexAdmin = flag("admin"),
                               .plexProtected = flag("protected"),
                               .sortOrder = row.sortOrder,
                               .createdAt = row.createdAt,
                               .lastUsedAt = row.lastUsedAt};
    }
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

const QString &Profile::id() const
{
    return std::visit([](const auto &p) -> const QString & { return p.id; }, m_value);
}

const QString &Profile::displayName() const
{
    return std::visit([](const auto &p) -> const QString & { return p.displayName; }, m_value);
}

bool Profile::isPinProtected() const
{
    return std::visit([](const auto &p) { return p.isPinProtected(); }, m_value);
}

Json Profile::toConfigJson() const
{
    Json json = Json::object();
    if (const LocalProfile *p = local()) {
        json["pinHash"] = p->pinHash ? Json(p->pinHash->toStdString()) : Json(nullptr);
        return json;
    }
    const PlexHomeProfile &p = *plexHome();
    json["parentConnectionId"] = p.parentConnectionId.toStdString();
    json["restricted"] = p.plexRestricted;
    json["admin"] = p.plexAdmin;
    json["protected"] = p.plexProtected;
    return json;
}

QString plexHomeProfileId(const QString &accountConnectionId, const QString &homeUserUuid)
{
    return QStringLiteral("plex-home-") + accountConnectionId + QLatin1Char('-') + homeUserUuid;
}

} // namespace zorvan
