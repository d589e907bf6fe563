#pragma once

#include "app/services/playback/media_list_playback_launcher.h"

#include <memory>
#include <optional>

namespace zorvan {

class PlexClient;
struct PlayQueueResponse;

// List playback on a Plex server: the server builds a play queue (of a
// folder, a show or season shuffled, a collection or a playlist), which is
// installed in the playback state with a loader for its further windows, and
// the player opens on the queue's selected or first item. Each launch runs
// behind a loading dialog. Made per user action; UI thread only.
class PlexPlayQueueLauncher final : public MediaListPlaybackLauncher
{
public:
    PlexPlayQueueLauncher(std::shared_ptr<PlaybackLaunchContext> context, std::shared_ptr<PlexClient> client,
                          std::optional<QString> serverId, std::optional<QString> serverName);

    // The Plex client of the item's server, else of the first visible online
    // server that has one; fails with the text "No client available" when
    // there is none.
    static std::unique_ptr<PlexPlayQueueLauncher> forContext(std::shared_ptr<PlaybackLaunchContext> context,
                                                             const ListPlaybackItem &item);

    QCoro::Task<PlayQueueResult> launchFromFolder(MediaItem folder, bool shuffle) override;
    QCoro::Task<PlayQueueResult> launchFromCollectionOrPlaylist(ListPlaybackItem item, bool shuffle,
                                                                CollectionLaunch options = {}) override;
    QCoro::Task<PlayQueueResult> launchShuffledShow(MediaItem item, bool showLoadingIndicator = true) override;

    const std::shared_ptr<PlexClient> &client() const { return m_client; }

private:
    struct QueueLaunch
    {
        std::optional<QString> libraryId;
        std::optional<QString> libraryTitle;
        std::optional<PlayQueueResponse> response;
        std::optional<QString> contextKey;
        std::optional<QString> serverId;
        std::optional<QString> serverName;
        bool copyServerInfo = false;
        std::optional<MediaItem> selectedItem;
    };
    PlayQueueResult launchFromQueue(QueueLaunch launch);
    QCoro::Task<std::optional<PlayQueueResponse>> refetchIfEmpty(std::optional<PlayQueueResponse> response,
                                                                 std::optional<QString> libraryId,
                                                                 std::optional<QString> libraryTitle);

    std::shared_ptr<PlaybackLaunchContext> m_context;
    std::shared_ptr<PlexClient> m_client;
    std::optional<QString> m_serverId;
    std::optional<QString> m_serverName;
};

// Every item of a collection, read in pages of 100 (stopping at a short page).
QCoro::Task<QList<MediaItem>> fetchAllCollectionItemsPaged(std::shared_ptr<MediaServerClient> client,
                                                           QString collectionId, QString libraryId,
                                                           QString libraryTitle);

} // namespace zorvan
