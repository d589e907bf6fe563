#pragma once

#include "app/database/tables.h"
#include "app/media/items/media_item.h"
#include "app/services/downloads/download_provider_actions.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadProvider;
class MediaServerClient;
struct QueueOwnership;
struct RelatedMetadataDownloadContext;

// The queueing side of the downloads provider: a request for one item
// becomes leaf downloads the engine queues. Containers are expanded (a show
// or season into its episodes, an album or artist into its tracks, list
// entries into their leaves); each leaf's metadata is completed from its
// server, its parents are fetched, pinned and given artwork once per
// operation, it is claimed for the profile and shows as queued before the
// engine runs. Every step runs under the queue ownership of the profile that
// began it and stops quietly, writing nothing, once that is stale. A member
// of DownloadProvider, which it must not outlive; UI thread only.
class DownloadQueueing
{
public:
    explicit DownloadQueueing(DownloadProvider &provider) : m_provider(provider) {}

    QCoro::Task<int> queueDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                   DownloadQueueOptions options, DownloadVersionConfig versionConfig);
    QCoro::Task<int> queueListDownload(QList<MediaItem> items, std::shared_ptr<MediaServerClient> client,
                                       bool unwatchedOnly, std::optional<db::SyncRuleItem> rule);
    QCoro::Task<int> queueMissingEpisodes(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                          DownloadVersionConfig versionConfig);
    QCoro::Task<bool> queueSingleDownload(MediaItem leaf, std::shared_ptr<MediaServerClient> client,
                                          QueueOwnership ownership, int mediaIndex,
                                          std::shared_ptr<RelatedMetadataDownloadContext> relatedContext,
                                          std::shared_ptr<DownloadVersionConfig> versionConfig);
    QCoro::Task<bool> claimDownloadForProfile(QString globalKey, QueueOwnership ownership,
                                              std::shared_ptr<MediaServerClient> client);

    // Waits for the notification permission request before the first
    // download; on this platform there is none to ask for.
    std::function<QCoro::Task<void>()> requestNotificationPermission;

private:
    // Stores the container while `action` queues its leaves; restores the
    // old entry when it fails.
    QCoro::Task<int> withStashedMetadata(MediaItem container, QueueOwnership ownership,
                                         std::function<QCoro::Task<int>()> action);
    QCoro::Task<int> expandAndQueue(std::shared_ptr<MediaServerClient> client, MediaItem container,
                                    DownloadQueueOptions options, QueueOwnership ownership, bool missingOnly,
                                    std::shared_ptr<DownloadVersionConfig> versionConfig);
    QCoro::Task<int> queueMusicContainerDownload(MediaItem container, std::shared_ptr<MediaServerClient> client,
                                                 QueueOwnership ownership);
    QCoro::Task<void> fetchAndStoreParentMetadata(MediaItem leaf, std::shared_ptr<MediaServerClient> client,
                                                  std::shared_ptr<RelatedMetadataDownloadContext> context,
                                                  QueueOwnership ownership);
    QCoro::Task<void> fetchAndStoreRelatedMetadata(std::shared_ptr<MediaServerClient> client,
                                                   std::shared_ptr<RelatedMetadataDownloadContext> context,
                                                   QueueOwnership ownership, std::optional<QString> ratingKey,
                                                   QString serverId);
    QCoro::Task<bool> blockedOnCellular();

    DownloadProvider &m_provider;
};

} // namespace zorvan
