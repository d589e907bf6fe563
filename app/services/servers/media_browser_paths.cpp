#include "app/services/servers/media_browser_paths.h"

#include "app/utils/http/url_utils.h"

namespace zorvan {

QString encodePathId(const QString &id)
{
    return QString::fromLatin1(encodeUriComponent(id));
}

MediaBrowserPaths::MediaBrowserPaths(MediaBrowserDialect dialect, QString userId)
    : m_encodedUserId(encodePathId(userId)), m_dialect(dialect), m_userId(std::move(userId))
{}

QString MediaBrowserPaths::user() const
{
    return QStringLiteral("/Users/") + m_encodedUserId;
}

QString MediaBrowserPaths::currentUser() const
{
    return isEmby() ? user() : QStringLiteral("/Users/Me");
}

QString MediaBrowserPaths::resumeItems() const
{
    return isEmby() ? user() + QStringLiteral("/Items/Resume") : QStringLiteral("/UserItems/Resume");
}

QString MediaBrowserPaths::hideFromResume(const QString &itemId) const
{
    return user() + QStringLiteral("/Items/") + encodePathId(itemId) + QStringLiteral("/HideFromResume");
}

QString MediaBrowserPaths::favoriteItem(const QString &itemId) const
{
    return (isEmby() ? user() + QStringLiteral("/FavoriteItems/") : QStringLiteral("/UserFavoriteItems/"))
            + encodePathId(itemId);
}

QString MediaBrowserPaths::itemRating(const QString &itemId) const
{
    return (isEmby() ? user() + QStringLiteral("/Items/") : QStringLiteral("/UserItems/")) + encodePathId(itemId)
            + QStringLiteral("/Rating");
}

QString MediaBrowserPaths::playedItem(const QString &itemId) const
{
    return (isEmby() ? user() + QStringLiteral("/PlayedItems/") : QStringLiteral("/UserPlayedItems/"))
            + encodePathId(itemId);
}

QString MediaBrowserPaths::userItemData(const QString &itemId) const
{
    return (isEmby() ? user() + QStringLiteral("/Items/") : QStringLiteral("/UserItems/")) + encodePathId(itemId)
            + QStringLiteral("/UserData");
}

QString MediaBrowserPaths::specialFeatures(const QString &itemId) const
{
    return (isEmby() ? user() + QStringLiteral("/Items/") : QStringLiteral("/Items/")) + encodePathId(itemId)
            + QStringLiteral("/SpecialFeatures");
}

QString MediaBrowserPaths::localTrailers(const QString &itemId) const
{
    return (isEmby() ? user() + QStringLiteral("/Items/") : QStringLiteral("/Items/")) + encodePathId(itemId)
            + QStringLiteral("/LocalTrailers");
}

} // namespace zorvan
