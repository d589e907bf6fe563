/*
 * Takes Plex Home profile ids apart and builds preference keys from the user part alone, so one
 * Home user reached through two account connections shares the same keys.
 */
#include "app/profiles/profile_scope.h"

#include <QRegularExpression>

namespace zorvan {

std::optional<PlexHomeProfileIdParts> parsePlexHomeProfileId(const QString &profileId)
{
    static const QString prefix = QStringLiteral("plex-home-");
    // The connection id may contain dashes itself, so the uuid is matched from the end:
    // "plex-home-a-b-0123456789abcdef" splits into "a-b" and "0123456789abcdef".
    static const QRegularExpression tail(QStringLiteral(
            "^(.+)-([0-9A-Fa-f]{8}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{4}-[0-9A-Fa-f]{12}|[0-9A-Fa-f]{16})$"));
    if (!profileId.startsWith(prefix))
        return std::nullopt;
    const auto match = tail.match(QStringView(profileId).mid(prefix.size()));
    if (!match.hasMatch())
        return std::nullopt;
    return PlexHomeProfileIdParts{match.captured(1), match.captured(2)};
}

QString profileUserScope(const QString &profileId)
{
    if (auto parts = parsePlexHomeProfileId(profileId))
        return parts->homeUserUuid;
    return profileId;
}

QString profileScopedPrefsKey(const QString &profileId, const QString &key)
{
    if (profileId.isEmpty())
        return key;
    return QStringLiteral("user_") + profileUserScope(profileId) + QLatin1Char('_') + key;
}

} // namespace zorvan
