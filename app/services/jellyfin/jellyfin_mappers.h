#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/items/media_version.h"
#include "app/media/media_browser_dialect.h"
#include "app/utils/json/json_view.h"

#include <QList>
#include <QString>
#include <QUrl>

#include <functional>
#include <optional>

namespace zorvan {

// Turns the server-relative image paths of mapped items into absolute URLs on
// one base URL. The access token rides along as "api_key" only on the
// server's own origin: a relative path, or an absolute URL whose scheme, host
// and port are those of one of `ownOrigins` (the base URL's origin is always
// one of them). A short-lived value, made fresh from the current connection.
class JellyfinImageAbsolutizer
{
public:
    JellyfinImageAbsolutizer(QString baseUrl, QString accessToken, QStringList ownOrigins = {});

    // None or empty: unchanged. "http://" and "https://" URLs (any case):
    // unchanged. A URL of any other scheme ("file:", ...): empty (none), since
    // a server names nothing but its own network resources. Otherwise the
    // path joined to the base URL with "api_key" set.
    std::optional<QString> absolutize(const std::optional<QString> &path) const;
    QString absolutize(const QString &path) const;
    // `url` with "api_key" set (replaced) when it is on one of the server's
    // own origins or is relative (then joined to the base URL first); any
    // other http(s) URL unchanged and without the token; a URL of another
    // scheme empty.
    QString withApiKey(const QString &url) const;
    // The item with every image path absolutized.
    JellyfinMediaItem applyTo(JellyfinMediaItem item) const;
    // What absolutize() joins around a server-relative image path of
    // jellyfinImagePath(), which carries no "#", no "&" and at most its
    // "?tag=" query: the base URL without one trailing "/" before it, then
    // "?" or "&" and tokenPair(). Null when the base URL holds "?" or "#",
    // where only absolutize() itself places the token.
    const QString *imageBase() const { return m_plainBase ? &m_base : nullptr; }
    // "api_key=" and the token as a URI component.
    const QString &tokenPair() const { return m_tokenPair; }

    // A path with a scheme as that URI; otherwise the base URL (one trailing
    // "/" removed) and the path with exactly one "/" between them.
    static QUrl joinUri(const QString &baseUrl, const QString &path);
    // Whether `url` is on the origin of one of `baseUrls`: scheme, host and
    // port compared without case, the scheme's default port filled in.
    static bool sameOrigin(const QUrl &url, const QStringList &baseUrls);

    const QString &baseUrl() const { return m_baseUrl; }

private:
    QString m_baseUrl;
    // The base URL without one trailing "/".
    QString m_base;
    // "api_key=" and the token as a URI component, made once.
    QString m_tokenPair;
    QStringList m_ownOrigins;
    // The base URL holds neither "?" nor "#".
    bool m_plainBase = false;
};

// "/Items/<id>/Images/<type>[/<index>][?tag=<tag>]" with id and tag encoded
// as URI components; none for an empty id.
std::optional<QString> jellyfinImagePath(const QString &itemId, const QString &type,
                                         std::optional<int> index = std::nullopt,
                                         const std::optional<QString> &tag = std::nullopt);

// The server's item records as the backend-neutral media model. Pure: they
// keep no state and read nothing but their arguments. Each reads both the
// decoded body of an answer and the stored copy of it, by the same rules.
struct JellyfinMappers
{
    // None for a record without a non-empty "Id". A key of the wrong JSON type
    // where the record names a text, integer or boolean fails with TypeError.
    // Without an absolutizer the image paths stay server-relative. A blank
    // `serverId` fails with ArgumentError.
    template <JsonTree V>
    static std::optional<JellyfinMediaItem> mediaItem(const V &record, const JellyfinImageAbsolutizer *absolutizer,
                                                      MediaBrowserDialect dialect, const QString &serverId,
                                                      const QString &serverName);
    // The items of a page of records (a list of them), in order; a record that
    // maps to none is left out, and one that fails fails the page as the first
    // failing record in order does. Each record is read as mediaItem() reads
    // it, on the calling thread.
    static QList<MediaItem> mediaItems(const JsonValue &records, const JellyfinImageAbsolutizer *absolutizer,
                                       MediaBrowserDialect dialect, const QString &serverId, const QString &serverName);
    static QList<MediaItem> mediaItems(const QList<JsonValue> &records, const JellyfinImageAbsolutizer *absolutizer,
                                       MediaBrowserDialect dialect, const QString &serverId, const QString &serverName);
    // None for a record without a non-empty "Id".
    template <JsonTree V>
    static std::optional<MediaLibrary> library(const V &record, MediaBrowserDialect dialect, const QString &serverId,
                                               const QString &serverName);
    // A hub the client builds itself from raw rows; "more" when the rows
    // reached `previewLimit`.
    template <JsonTree V>
    static MediaHub syntheticHub(const QString &hubKey, const QList<V> &items,
                                 const std::function<std::optional<MediaItem>(const V &)> &mapItem,
                                 const QString &serverId, const QString &serverName, const QString &title,
                                 const QString &type, std::optional<int> previewLimit = std::nullopt);
};

struct JellyfinVersionOptions
{
    bool includePartDuration = false;
    bool requireParsedVideoStreamForDimensions = false;
    QList<MediaStream> streams;
};

// One media source as a version with one part.
template <JsonTree V>
MediaVersion jellyfinMediaSourceToVersion(const V &source, const std::optional<QString> &name, const QString &partId,
                                          const QString &streamPath, const QString &versionId,
                                          const JellyfinVersionOptions &options = {});
// The streams of a media source as the item's version shows them.
template <JsonTree V>
QList<MediaStream> jellyfinSourceStreams(const V &source);
// The first object of a list whose "Type" is "video" (any case).
template <JsonTree V>
std::optional<V> jellyfinFirstVideoStream(const V &streams);
// The absolute URL of a user's picture (without the token); none when the
// base URL, the user id or the tag is empty. Jellyfin serves it as
// "/UserImage" with the user and the tag in the query (since 10.9), Emby
// under the user's path at 480 pixels at most.
std::optional<QString> jellyfinUserImageUrl(const QString &baseUrl, const std::optional<QString> &primaryImageTag,
                                            const QString &userId,
                                            MediaBrowserDialect dialect = MediaBrowserDialect::jellyfin);

} // namespace zorvan
