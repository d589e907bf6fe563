// The hubs, continue watching and next up of JellyfinClient, built by its
// JellyfinHubs.
#include "app/services/jellyfin/jellyfin_client.h"

namespace zorvan {

// The unnamed optional number is not passed on, so it has no influence on the hubs returned. This
// method and the others here are not coroutines: they return the task of m_hubs directly, and the
// strings are moved into that call.
QCoro::Task<QList<MediaHub>> JellyfinClient::fetchLibraryHubs(QString libraryId, MediaKind libraryKind,
                                                              QString libraryTitle, std::optional<int>,
                                                              bool includePlaybackHubs,
                                                              HubFetchDiagnostics *diagnostics)
{
    return m_hubs->fetchLibraryHubs(std::move(libraryId), libraryKind, std::move(libraryTitle), includePlaybackHubs,
                                    diagnostics);
}

QCoro::Task<QList<MediaHub>> JellyfinClient::fetchGlobalHubs(HubFetchDiagnostics *diagnostics)
{
    return m_hubs->fetchGlobalHubs(diagnostics);
}

QCoro::Task<QList<MediaHub>> JellyfinClient::fetchRelatedHubs(QString itemId)
{
    return m_hubs->fetchRelatedHubs(std::move(itemId));
}

// The abort pointer is passed on raw, as it came in; no guard is put around it at this level.
QCoro::Task<LibraryPage<MediaItem>> JellyfinClient::fetchMoreHubItemsPage(QString hubKey, int limit, int offset,
                                                                          AbortController *abort)
{
    return m_hubs->fetchMoreHubItemsPage(std::move(hubKey), limit, offset, abort);
}

QCoro::Task<QList<MediaItem>> JellyfinClient::fetchMoreHubItems(QString hubKey)
{
    return m_hubs->fetchMoreHubItems(std::move(hubKey));
}

// Here, unlike in fetchLibraryHubs, the optional limit does reach m_hubs, with an absent value
// handed on as it is.
QCoro::Task<QList<MediaItem>> JellyfinClient::fetchContinueWatching(std::optional<int> limit)
{
    return m_hubs->fetchContinueWatching(limit);
}

} // namespace zorvan
