#pragma once

#include "app/database/app_database.h"
#include "app/database/tables.h"
#include "app/downloads/services/download_provider_actions.h"
#include "app/media/items/episode_options.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class MultiServerManager;

// What one run of one rule brought: the title of the rule's item (none when
// unknown) and how many downloads it queued or newly claimed.
struct SyncRuleResult
{
    std::optional<QString> title;
    int queuedCount = 0;
};

// The servers a rule run reaches its items through.
class SyncRuleServers
{
public:
    virtual ~SyncRuleServers() = default;
    virtual std::shared_ptr<MediaServerClient> getClient(const QString &serverId) const = 0;
    virtual bool isServerOnline(const QString &serverId) const = 0;
};

// The running application's servers.
class MultiServerSyncRuleServers final : public SyncRuleServers
{
public:
    explicit MultiServerSyncRuleServers(const MultiServerManager &servers) : m_servers(servers) {}
    std::shared_ptr<MediaServerClient> getClient(const QString &serverId) const override;
    bool isServerOnline(const QString &serverId) const override;

private:
    const MultiServerManager &m_servers;
};

// Global key to the progress of a download, and to an item's metadata.
using DownloadProgressSnapshot = QHash<QString, DownloadProgress>;
using MetadataSnapshot = QHash<QString, MediaItem>;
// Links an active owned download to a rule.
using SyncRuleLinkCallback = std::function<QCoro::Task<void>(db::SyncRuleItem rule, QString downloadKey)>;
// Queues one leaf for a rule; whether it was queued or newly claimed.
using SyncRuleQueueCallback =
        std::function<QCoro::Task<bool>(MediaItem item, std::shared_ptr<MediaServerClient> client, int mediaIndex)>;

// What a run works from: the downloads the profile owns and the metadata, both
// copied when the run starts, so its own queueing changes neither.
struct SyncRuleRunInputs
{
    SyncRuleLinkCallback link;
    SyncRuleQueueCallback queue;
    DownloadProgressSnapshot ownedDownloads;
    MetadataSnapshot metadata;
    QString profileId;
    bool offline = false;
    // Must outlive the run.
    const SyncRuleServers *servers = nullptr;
};

// What the executor reads besides the database.
struct SyncRuleExecutorServices
{
    AppDatabaseAccess database;
    // The current link kinds ("wifi", "mobile", ...); a failure or none reads
    // as an empty list.
    std::function<QCoro::Task<QStringList>()> connectivity;
    // Whether downloads are refused on these link kinds (the setting
    // "download_on_wifi_only" with a mobile-only connection).
    std::function<bool(const QStringList &)> blocksOnCellular;
    // The setting "specials_ordering"; respectServer when unset.
    std::function<SpecialsOrdering()> specialsOrdering;
};

// Applies the sync rules of a profile: for a show or season rule it tops the
// held unwatched episodes up to the rule's count, for a collection or playlist
// rule it holds the members (all or the unwatched ones). It links what the
// profile already holds to the rule and queues the rest through the run's
// callbacks, one leaf at a time in watch order. Runs, single runs and list
// backfills exclude one another: a request during one is skipped. An all-rules
// run that is not forced waits 30 minutes after the profile's last one on
// Wi-Fi or Ethernet, 3 hours otherwise. UI thread only.
class SyncRuleExecutor
{
public:
    explicit SyncRuleExecutor(SyncRuleExecutorServices services);
    ~SyncRuleExecutor();
    SyncRuleExecutor(const SyncRuleExecutor &) = delete;
    SyncRuleExecutor &operator=(const SyncRuleExecutor &) = delete;

    static constexpr qint64 wifiCooldownMs = 1'800'000;
    static constexpr qint64 otherCooldownMs = 10'800'000;

    bool isRunning() const { return m_running; }

    // Every enabled rule of the profile; the results that queued something.
    QCoro::Task<QList<SyncRuleResult>> executeSyncRules(SyncRuleRunInputs inputs, bool force);
    // The rule under `ruleKey` alone, without cool-down; none when it did not run.
    QCoro::Task<std::optional<SyncRuleResult>> executeSingleRule(SyncRuleRunInputs inputs, QString ruleKey);
    // Links the downloads the profile holds of a collection or playlist rule's
    // members; whether the rule's links are complete now.
    QCoro::Task<bool> backfillListRuleDownloadLinks(SyncRuleRunInputs inputs, db::SyncRuleItem rule);

private:
    struct ListItems
    {
        QList<MediaItem> candidates;
        QList<MediaItem> membership;
    };

    QCoro::Task<std::optional<SyncRuleResult>> executeRule(const SyncRuleRunInputs &inputs, db::SyncRuleItem rule);
    QCoro::Task<std::optional<SyncRuleResult>> executeEpisodeRule(const SyncRuleRunInputs &inputs,
                                                                  db::SyncRuleItem rule,
                                                                  std::shared_ptr<MediaServerClient> client,
                                                                  std::optional<MediaItem> target,
                                                                  std::optional<QString> clientScope);
    QCoro::Task<std::optional<SyncRuleResult>> executeListRule(const SyncRuleRunInputs &inputs, db::SyncRuleItem rule,
                                                               std::shared_ptr<MediaServerClient> client,
                                                               std::optional<MediaItem> target,
                                                               std::optional<QString> clientScope);
    QCoro::Task<ListItems> resolveListRuleItems(db::SyncRuleItem rule, std::shared_ptr<MediaServerClient> client,
                                                std::optional<MediaItem> target, std::optional<QString> clientScope,
                                                QString profileId);
    QCoro::Task<QList<MediaItem>> excludeLocallyWatched(std::optional<QString> clientScope, QList<MediaItem> items,
                                                        QString profileId, QString serverId);
    QCoro::Task<QStringList> readConnectivity();
    QCoro::Task<void> completeRuleExecution(QString ruleKey);
    SpecialsOrdering specialsOrdering() const;
    bool blocksOnCellular(const QStringList &kinds) const;

    SyncRuleExecutorServices m_services;
    bool m_running = false;
    // Profile id to the wall time its last all-rules run ended; memory only.
    QHash<QString, qint64> m_lastRunMs;
    LifeGuard m_life;
};

// Whether the progress counts as a download held: completed, downloading,
// queued or paused.
bool isActiveSyncRuleDownload(const std::optional<DownloadProgress> &progress);

} // namespace zorvan
