#pragma once

#include "app/media/media_browser_dialect.h"

#include <QString>

namespace zorvan {

// The user-scoped paths that differ between Jellyfin and Emby. Ids placed in
// a path are encoded as URI components (a path with an empty or dot-segment
// id fails with ArgumentError). Paths both dialects share are built
// by the operations that use them.
class MediaBrowserPaths
{
public:
    MediaBrowserPaths(MediaBrowserDialect dialect, QString userId);

    MediaBrowserDialect dialect() const { return m_dialect; }
    const QString &userId() const { return m_userId; }

    // "/Users/<userId>".
    QString user() const;
    // Jellyfin "/Users/Me"; Emby "/Users/<userId>".
    QString currentUser() const;
    QString resumeItems() const;
    // Jellyfin "/UserViews" and "/Items/Latest" (the user in the query, as its
    // API has them since 10.9); Emby "/Users/<userId>/Views" and ".../Items/Latest".
    QString views() const;
    QString latestItems() const;
    // One item as the user sees it: Jellyfin "/Items/<itemId>" (the user in
    // the query), Emby "/Users/<userId>/Items/<itemId>".
    QString userItem(const QString &itemId) const;
    QString hideFromResume(const QString &itemId) const;
    QString favoriteItem(const QString &itemId) const;
    QString itemRating(const QString &itemId) const;
    QString playedItem(const QString &itemId) const;
    QString userItemData(const QString &itemId) const;
    QString specialFeatures(const QString &itemId) const;
    QString localTrailers(const QString &itemId) const;

private:
    bool isEmby() const { return m_dialect == MediaBrowserDialect::emby; }
    MediaBrowserDialect m_dialect;
    QString m_userId;
};

// Whether `id` can stand as a path segment: not empty, ".", or "..".
bool isPathId(const QString &id);
// An id as a URI component, for a path. An empty id, "." or ".." fails with
// ArgumentError: they would leave their place in the path.
QString encodePathId(const QString &id);

} // namespace zorvan
