#pragma once

#include "app/models/plex/plex_response_models.h"
#include "app/services/plex/plex_client/parts/requests.h"
#include "app/utils/http/url_utils.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QByteArray>
#include <QCoroTask>
#include <QMap>

#include <functional>
#include <optional>
#include <utility>

namespace zorvan {

// The tags an edited item should have for one tag field, and those it had
// when the editor loaded it.
struct PlexTagChange
{
    QStringList current;
    QStringList original;
};

// One edit of an item's metadata. A text field left absent is not touched; an
// empty one is cleared. Tag changes go in the order given.
struct PlexMetadataEdit
{
    int type = 0; // 1 movie, 2 show, 3 season, 4 episode, else 0
    QString itemId;
    int librarySectionId = 0;
    std::optional<QString> title;
    std::optional<QString> titleSort;
    std::optional<QString> originalTitle;
    std::optional<QString> originallyAvailableAt;
    std::optional<QString> contentRating;
    std::optional<QString> studio;
    std::optional<QString> tagline;
    std::optional<QString> summary;
    QList<std::pair<QString, PlexTagChange>> tagChanges;
};

// The query of an edit: "type", "id", then "<field>.value" and
// "<field>.locked" = 1 for each text field given, then per tag field the
// numbered current tags, the removed ones as "<field>[].tag.tag-" (each
// encoded, joined by ","; the whole is encoded once more on the wire) and the
// field's lock.
QueryParameters plexMetadataEditQuery(const PlexMetadataEdit &edit);

// The path segment an artwork kind is written to: "posters" gives "poster".
QString plexArtworkTarget(const QString &kind);

class PlexApiCache;

// The metadata editing and matching of one Plex server's items, owned by its
// client (metadataEditor()). A write that the server answered 200 drops the
// item's cached rows; a failed write is logged and raised. UI thread only.
class PlexMetadataEditor
{
public:
    // Sends every request through `requests`; the dropped rows are those of
    // `cache` under the scope `cacheScope` gives at that moment.
    PlexMetadataEditor(PlexRequests &requests, PlexApiCache &cache, std::function<QString()> cacheScope);

    QCoro::Task<bool> updateMetadata(PlexMetadataEdit edit);
    QCoro::Task<QMap<QString, QString>> getMetadataPrefs(QString itemId);
    QCoro::Task<bool> updateMetadataPrefs(QString itemId, QList<std::pair<QString, QString>> prefs);
    QCoro::Task<QList<Json>> getAvailableArtwork(QString itemId, QString kind);
    QCoro::Task<bool> uploadArtwork(QString itemId, QString kind, QByteArray bytes);
    QCoro::Task<bool> setArtworkFromUrl(QString itemId, QString kind, QString url);
    QCoro::Task<QList<PlexMatchResult>> findMatches(QString itemId, QString title, QString year);
    QCoro::Task<bool> applyMatch(QString itemId, QString guid, QString name, std::optional<QString> year);
    QCoro::Task<bool> unmatchItem(QString itemId);

private:
    QCoro::Task<bool> wrapEditCall(QString itemId, std::function<QCoro::Task<MediaServerResponse>()> request,
                                   QString errorMessage);
    QCoro::Task<void> deleteMetadataEditCache(QString itemId);

    PlexRequests &m_requests;
    PlexApiCache &m_cache;
    std::function<QString()> m_cacheScope;
};

} // namespace zorvan
