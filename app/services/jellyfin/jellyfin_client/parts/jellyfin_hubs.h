#pragma once

#include "app/media/items/media_hub.h"
#include "app/media/items/media_item.h"
#include "app/media/loading/library_query.h"
#include "app/media/playback/playback_types.h"
#include "app/services/jellyfin/jellyfin_client/parts/continue_watching.h"
#include "app/services/jellyfin/jellyfin_client/parts/jellyfin_requests.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>
#include <utility>

namespace zorvan {

// The continue, next-up and recently-added hubs of the home or a library.
struct JellyfinPlaybackHubSet
{
    QString prefix;
    QString continueTitle;
    QString nextUpTitle;
    QString recentTitle;
    bool includeNextUp = false;
    bool includePlaybackHubs = true;
    JellyfinRetryBudget budget;
    HubFetchDiagnostics *diagnostics = nullptr;
    std::optional<QString> latestItemTypes;
    std::optional<QString> parentId;
};

// The hubs of a Jellyfin or Emby client, continue watching and next up: the
// servers have no hub endpoint, so the rows are built from item queries (on
// Emby next up is read off the resume window and stamped with the series'
// last play). It holds no state of its own and reaches the server through the
// client's request plumbing, which must outlive it. UI thread only.
class JellyfinHubs final
{
public:
    explicit JellyfinHubs(JellyfinRequests &requests);

    QCoro::Task<QList<MediaHub>> fetchLibraryHubs(QString libraryId, MediaKind libraryKind, QString libraryTitle,
                                                  bool includePlaybackHubs, HubFetchDiagnostics *diagnostics);
    QCoro::Task<QList<MediaHub>> fetchGlobalHubs(HubFetchDiagnostics *diagnostics);
    QCoro::Task<QList<MediaHub>> fetchRelatedHubs(QString itemId);
    QCoro::Task<LibraryPage<MediaItem>> fetchMoreHubItemsPage(QString hubKey, int limit, int offset,
                                                              AbortController *abort);
    // The first page of a hub; a failure other than a cancellation is logged and gives none.
    QCoro::Task<QList<MediaItem>> fetchMoreHubItems(QString hubKey);
    QCoro::Task<QList<MediaItem>> fetchContinueWatching(std::optional<int> limit);

private:
    using ItemsFetch = JellyfinItemsFetch;
    using PlaybackHubSet = JellyfinPlaybackHubSet;
    using RetryBudget = JellyfinRetryBudget;

    QString _latestPath() const;
    QueryParameters _embyResumeWindowQuery(const std::optional<QString> &parentId) const;
    template <JsonTree V>
    MediaHub _hub(const QString &identifier, const QList<V> &rows, const QString &title, const QString &type,
                  std::optional<int> previewLimit) const;
    QCoro::Task<QList<jellyfin_continue::SeriesLastPlayed>>
    _fetchRecentlyPlayedSeriesIds(QPointer<AbortController> abort, std::optional<QString> parentId);
    QCoro::Task<QList<Json>> _stampEmbyNextUpRows(QList<JsonValue> rows, QPointer<AbortController> abort,
                                                  std::optional<QString> parentId);
    QCoro::Task<std::pair<QString, std::optional<qint64>>> _fetchSeriesLastPlayed(QString seriesId,
                                                                                  QPointer<AbortController> abort);
    QCoro::Task<QList<MediaItem>> _attachSeriesLastPlayed(QList<MediaItem> items);
    QCoro::Task<QList<MediaHub>> _playbackHubSet(PlaybackHubSet set);
    QCoro::Task<QList<MediaHub>> _fetchMusicLibraryHubs(QString libraryId, HubFetchDiagnostics *diagnostics,
                                                        bool includePlaybackHubs, QString libraryName);

    JellyfinRequests &m_requests;
};

} // namespace zorvan
