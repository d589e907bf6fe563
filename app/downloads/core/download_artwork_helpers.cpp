/*
 * Turns a media item's optional image paths into download specs: each usable path supplies both
 * the URL to fetch and, with the access key stripped, the name under which the image is stored.
 */
#include "app/downloads/core/download_artwork_helpers.h"

#include <QUrl>
#include <QUrlQuery>

namespace zorvan {

QString artworkStorageKey(const QString &pathOrUrl)
{
    QUrl url(pathOrUrl, QUrl::StrictMode);
    if (!url.isValid() || !url.hasQuery())
        return pathOrUrl;
    QUrlQuery query(url);
    query.removeAllQueryItems(QStringLiteral("api_key"));
    // A null string removes the '?' as well: "/a/b?api_key=k" becomes "/a/b", while
    // "/a/b?api_key=k&w=3" becomes "/a/b?w=3".
    if (query.isEmpty())
        url.setQuery(QString());
    else
        url.setQuery(query);
    return url.toString(QUrl::FullyEncoded);
}

QList<DownloadArtworkSpec> buildArtworkSpecs(const MediaItem &item,
                                             const std::function<QString(const QString &path)> &urlFor)
{
    QList<DownloadArtworkSpec> specs;
    for (const std::optional<QString> &path :
         {item.thumbPath(), item.clearLogoPath(), item.artPath(), item.backgroundSquarePath()}) {
        if (!path || path->isEmpty())
            continue;
        const QString url = urlFor(*path);
        if (!url.isEmpty())
            specs.append(DownloadArtworkSpec{.storageKey = artworkStorageKey(*path), .url = url});
    }
    return specs;
}

} // namespace zorvan
