#pragma once

#include "app/database/tables.h"
#include "app/downloads/services/download_profile_binding.h"
#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/episode_options.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class DownloadManagerService;
class DownloadMetadataStore;
class DownloadProgressBook;
class MediaServerClient;

// The parents (shows, seasons, albums, artists) one queueing operation has
// fetched and given artwork already, so that twenty episodes of one season
// fetch their season and show once.
struct RelatedMetadataDownloadContext
{
    QSet<QString> fetched;
    QSet<QString> artwork;
};

// What the queueing works on, given by the downloads provider that owns it:
// the parts of the downloads state it reads and changes (each must outlive
// it) and the provider's answers it needs.
struct DownloadQueueingServices
{
    DownloadProfileBinding &binding;
    DownloadProgressBook &progress;
    DownloadMetadataStore &metadata;
    // The running engine; null before it runs.
    std::function<DownloadManagerService *()> engine;
    // The provider's life: the queueing's waits end with it.
    LifeGuard::Token life;
    std::function<void()> notifyListeners;
    std::function<bool()> isOffline;
    std::function<QString()> cellularBlockedText;
    std::function<SpecialsOrdering()> specialsOrdering;
    // Links a download to a sync rule for the ownership.
    std::function<QCoro::Task<void>(db::SyncRuleItem, QString, QueueOwnership)> associateSyncRuleDownload;
    // The links of the rule under the key are all written.
    std::function<QCoro::Task<void>(QString)> markSyncRuleLinksInitialized;
};

// The queueing side of the downloads provider: a request for one item
// becomes leaf downloads the engine queues. Containers are expanded (a show
// or season into its episodes, an album or artist into its tracks, list
// entries into their leaves); each leaf's metadata is completed from its
// server, its parents are fetched, pinned and given artwork once per
// operation, it is claimed for the profile and shows as queued before the
// engine runs. Every step runs under the queue ownership of the profile that
// began it and stops quietly, writing nothing, once that is stale. It keeps
// the queue requests being expanded (one per key at a time). A member of the
// downloads provider; UI thread only.
class DownloadQueueing
{
public:
    explicit DownloadQueueing(DownloadQueueingServices services) : m_services(std::move(services)) {}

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

    // A queue request for the key is being expanded.
    bool isQueueing(const QString &globalKey) const { return m_queueClaims.contains(globalKey); }
    // Forgets the requests under way (a profile switch or the reload).
    void clearClaims() { m_queueClaims.clear(); }

    // Waits for the notification permission request before the first
    // download; on this platform there is none to ask for.
    std::function<QCoro::Task<void>()> requestNotificationPermission;

private:
    // Claims the key for a request of `ownership`; false while another runs.
    bool claimQueueing(const QString &globalKey, const QueueOwnership &ownership);
    // Ends the claim unless a newer request's took its place.
    void removeQueueClaim(const QString &globalKey, const QueueOwnership &ownership);
    DownloadManagerService &requireEngine() const;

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

    DownloadQueueingServices m_services;
    QHash<QString, QueueOwnership> m_queueClaims;
};

} // namespace zorvan
