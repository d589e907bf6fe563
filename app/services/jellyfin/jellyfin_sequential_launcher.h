#pragma once

#include "app/services/playback/media_list_playback_launcher.h"

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

// List playback for servers without play queues of their own (Jellyfin and
// Emby): the folder's, collection's, playlist's or show's items are read
// through the server's client, shuffled when asked, and played as a local
// queue. Each launch shows a loading dialog whose cancel stops it before the
// player opens. Keeps nothing but the screen's context; UI thread only.
class JellyfinSequentialLauncher final : public MediaListPlaybackLauncher
{
public:
    explicit JellyfinSequentialLauncher(std::shared_ptr<PlaybackLaunchContext> context);

    // The movies, episodes and clips under the folder.
    QCoro::Task<PlayQueueResult> launchFromFolder(MediaItem folder, bool shuffle) override;
    // Every item of the collection or playlist; played in order from
    // `startItem` when given, else from the first.
    QCoro::Task<PlayQueueResult> launchFromCollectionOrPlaylist(ListPlaybackItem item, bool shuffle,
                                                                CollectionLaunch options = {}) override;
    // Every episode of the show (a season's whole show), shuffled.
    QCoro::Task<PlayQueueResult> launchShuffledShow(MediaItem item, bool showLoadingIndicator = true) override;

private:
    using ItemLoader = std::function<QCoro::Task<QList<MediaItem>>(std::shared_ptr<MediaServerClient> client,
                                                                   QPointer<AbortController> abort)>;
    using StartIndex = std::function<std::optional<int>(const QList<MediaItem> &items)>;

    QCoro::Task<PlayQueueResult> launchLocalQueue(QString sourceId, ItemLoader loader, QString serverId, bool shuffle,
                                                  StartIndex resolveStartIndex = {});
    QCoro::Task<PlayQueueResult> loadAndLaunch(QString sourceId, ItemLoader loader, QString serverId, bool shuffle,
                                               StartIndex resolveStartIndex, QPointer<AbortController> abort,
                                               Dismiss dismiss);
    std::shared_ptr<MediaServerClient> resolveClient(const QString &serverId) const;
    PlayQueueResult missingClientError(const QString &serverId, const Dismiss &dismiss);

    std::shared_ptr<PlaybackLaunchContext> m_context;
};

} // namespace zorvan
