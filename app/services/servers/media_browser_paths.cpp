/*
 * Builds request paths for one user of a media server, each call picking the Emby or the Jellyfin
 * form from the stored dialect. The Emby forms go through user() and so name the user in the path;
 * the Jellyfin forms mostly leave the user out. Ids pass through encodePathId on their way in, so
 * a bad one raises ArgumentError while the path is being built, before a request exists.
 */
#include "app/services/servers/media_browser_paths.h"

#include "app/utils/errors.h"
#include "app/utils/http/url_utils.h"

namespace zorvan {

bool isPathId(const QString &id)
{
    // An id comes from a server or a peer. "." and ".." survive any encoding
    // ("%2E" is "." to every URL parser) and would climb out of their place,
    // and an empty one drops its segment: "/Users/<id>/Items/.." asks for
    // "/Users/<id>/". None of them names an item.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..");
}

QString encodePathId(const QString &id)
{
    if (!isPathId(id))
        throw ArgumentError(QStringLiteral("An id cannot be empty or a dot segment"), QStringLiteral("id"), id);
    // A "/" inside an id becomes "%2F" and stays within its segment. The encoded text is plain
    // ASCII, so reading it as Latin-1 loses nothing.
    return QString::fromLatin1(encodeUriComponent(id));
}

// The user id is not checked here. An empty one shows up at the first path that calls user(),
// which on Jellyfin is just user() itself and hideFromResume().
MediaBrowserPaths::MediaBrowserPaths(MediaBrowserDialect dialect, QString userId)
    : m_dialect(dialect), m_userId(std::move(userId))
{}

QString MediaBrowserPaths::user() const
{
    return QStringLiteral("/Users/") + encodePathId(m_userId);
}

QString MediaBrowserPaths::currentUser() const
{
    return isEmby() ? user() : QStringLiteral("/Users/Me");
}

QString MediaBrowserPaths::resumeItems() const
{
    return isEmby() ? user() + QStringLiteral("/Items/Resume") : QStringLiteral("/UserItems/Resume");
}

QString MediaBrowserPaths::views() const
{
    return isEmby() ? user() + QStringLiteral("/Views") : QStringLiteral("/UserViews");
}

QString MediaBrowserPaths::latestItems() const
{
    return isEmby() ? user() + QStringLiteral("/Items/Latest") : QStringLiteral("/Items/Latest");
}

QString MediaBrowserPaths::userItem(const QString &itemId) const
{
    // The parentheses matter: "+" binds tighter than "?:", so without them the item id would be
    // added to the Jellyfin prefix alone.
    return (isEmby() ? user() + QStringLiteral("/Items/") : QStringLiteral("/Items/")) + encodePathId(itemId);
}

QString MediaBrowserPaths::hideFromResume(const QString &itemId) const
{
    // Both dialects share this form, so it needs a valid user id on Jellyfin too.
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
