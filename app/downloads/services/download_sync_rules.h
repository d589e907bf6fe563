#pragma once

#include "app/database/app_database.h"
#include "app/database/tables.h"
#include "app/downloads/services/download_provider_actions.h"
#include "app/downloads/services/sync_rule_executor.h"
#include "app/media/items/media_item.h"
#include "app/utils/async/life_guard.h"
#include "app/utils/errors.h"

#include <QCoroTask>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace zorvan {

class MediaServerClient;
class MultiServerManager;
struct WatchStateEvent;

namespace i18n {
class Translations;
}

// A clean-up of a rule's downloads is refused while another one or a rule run
// is under way, or when the profile changed during it.
class SyncRuleCleanupBusyException : public Error
{
public:
    SyncRuleCleanupBusyException() : Error(QStringLiteral("Sync rule cleanup is busy")) {}
    ZORVAN_ERROR_KIND(SyncRuleCleanupBusyException)
};

// A clean-up is refused because the downloads of a list rule could not all be
// told (its server is offline, say).
class SyncRuleCleanupUnavailableException : public Error
{
public:
    SyncRuleCleanupUnavailableException() : Error(QStringLiteral("Sync rule cleanup is unavailable")) {}
    ZORVAN_ERROR_KIND(SyncRuleCleanupUnavailableException)
};

// Which members of a list a download or rule takes.
using DownloadFilter = SyncRuleFilter;

// What the sync rules take of the downloads state they belong to
// (DownloadProvider): the active profile and its generation, the progress of
// the downloads, the metadata store, and the queueing and deletion of one
// download. UI thread only.
class SyncRuleDownloadsHost
{
public:
    // One queueing operation: the profile and generation it began under and the
    // parents whose metadata it fetched, so each is fetched once per operation.
    class QueueRun
    {
    public:
        virtual ~QueueRun() = default;
    };

    virtual ~SyncRuleDownloadsHost() = default;

    // None or empty: no profile.
    virtual std::optional<QString> activeProfileId() const = 0;
    // A new queueing operation for the active profile; fails with the state
    // error when there is none.
    virtual std::shared_ptr<QueueRun> beginQueueRun() = 0;
    // The profile and generation the run began under are still the current ones.
    virtual bool isQueueRunCurrent(const QueueRun &run) const = 0;
    // Queues one leaf in the run; whether it was queued or newly claimed.
    virtual QCoro::Task<bool> queueSingleDownload(MediaItem item, std::shared_ptr<MediaServerClient> client,
                                                  int mediaIndex, std::shared_ptr<QueueRun> run) = 0;

    // The progress of a download on the device, whoever owns it.
    virtual std::optional<DownloadProgress> progressEntry(const QString &globalKey) const = 0;
    // The active profile owns the download.
    virtual bool ownsDownload(const QString &globalKey) const = 0;
    // The progress entries of the downloads the active profile owns.
    virtual DownloadProgressSnapshot ownedDownloads() const = 0;

    // The metadata store: every item by global key, one item, and changes.
    virtual MetadataSnapshot metadataSnapshot() const = 0;
    virtual std::optional<MediaItem> metadataFor(const QString &globalKey) const = 0;
    virtual void storeMetadata(const QString &globalKey, MediaItem item) = 0;
    virtual void removeMetadata(const QString &globalKey) = 0;

    virtual bool isOffline() const = 0;
    virtual const i18n::Translations &texts() const = 0;

    // Deletes the active profile's download of the key without notifying.
    virtual QCoro::Task<void> deleteDownloadQuietly(QString globalKey) = 0;
    // While a bulk deletion runs, per-item deletion progress notifies nobody.
    virtual void beginBulkDeletion() = 0;
    virtual void endBulkDeletion() = 0;
    // Tells the screens that the download of `item` was deleted (the item stays on its server).
    virtual void publishDownloadDeleted(const MediaItem &item) = 0;
    // The downloads state changed.
    virtual void notifyListeners() = 0;
};

// A rule to create, or to update in place when its key exists.
struct SyncRuleCreation
{
    QString serverId;
    QString ratingKey;
    QString targetType; // "show", "season", "collection" or "playlist"
    int episodeCount = 0; // below 1: every unwatched episode
    int mediaIndex = 0;
    MediaItem item; // the rule's item, kept so its title shows offline
    QString downloadFilter = QStringLiteral("unwatched");
    bool includeSpecials = true;
};

// The sync rules of the active profile as the downloads state keeps them: the
// rules mirrored from the database, their changes, their runs through the
// executor, and the removal of a collection or playlist rule with the
// downloads no other rule holds. A member of the downloads provider, which
// reloads it on every profile change. UI thread only.
class DownloadSyncRules
{
public:
    DownloadSyncRules(SyncRuleDownloadsHost &host, SyncRuleExecutorServices services);
    ~DownloadSyncRules();
    DownloadSyncRules(const DownloadSyncRules &) = delete;
    DownloadSyncRules &operator=(const DownloadSyncRules &) = delete;

    SyncRuleExecutor &executor() { return m_executor; }

    // --- reading ---
    // The active profile's rules, in the order they were read.
    QList<db::SyncRuleItem> syncRules() const { return m_rules; }
    std::optional<db::SyncRuleItem> syncRule(const QString &ruleKey) const;
    bool hasSyncRule(const QString &ruleKey) const { return indexOf(ruleKey) >= 0; }
    // "profile|server:item"; the bare "server:item" without a profile.
    QString syncRuleKeyFor(const QString &serverId, const QString &ratingKey,
                           const std::optional<QString> &profileId = std::nullopt) const;
    // The keys of the rules of the event's item and of its parents.
    QStringList syncRuleKeysForWatchEvent(const WatchStateEvent &event) const;
    // The title of the rule's item: none without such a rule, empty when unknown.
    std::optional<QString> syncRuleTitle(const QString &ruleKey) const;
    bool isCleanupRunning() const { return m_cleanupRunning; }

    // --- changes (each needs an active profile) ---
    QCoro::Task<void> createSyncRule(SyncRuleCreation creation);
    QCoro::Task<void> updateSyncRuleCount(QString ruleKey, int count);
    QCoro::Task<void> updateSyncRuleFilter(QString ruleKey, QString filter);
    QCoro::Task<void> setSyncRuleEnabled(QString ruleKey, bool enabled);
    // Notes that the rule's links to its downloads are complete; notifies nobody.
    QCoro::Task<void> markSyncRuleDownloadLinksInitialized(QString ruleKey);
    // Removes the rule; its downloads stay.
    QCoro::Task<void> deleteSyncRule(QString ruleKey);
    // Removes a collection or playlist rule and the downloads only it holds.
    // Throws SyncRuleCleanupBusyException, SyncRuleCleanupUnavailableException,
    // or an ArgumentError for any other rule.
    QCoro::Task<void> deleteSyncRuleAndDownloads(QString ruleKey, const SyncRuleServers &servers);
    QCoro::Task<void> deleteSyncRuleAndDownloads(QString ruleKey, MultiServerManager &servers);
    // Links a download the profile holds to the rule (under `run`).
    QCoro::Task<void> associateSyncRuleDownload(db::SyncRuleItem rule, QString downloadKey,
                                                std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run);

    // --- runs ---
    // Every rule; "{title} ({count})" for each rule that queued something.
    QCoro::Task<QStringList> executeSyncRules(const SyncRuleServers &servers, bool force);
    QCoro::Task<QStringList> executeSyncRules(MultiServerManager &servers, bool force);
    // The rule under the key; none when it did not run.
    QCoro::Task<std::optional<SyncRuleResult>> executeSyncRuleFor(QString ruleKey, const SyncRuleServers &servers);
    QCoro::Task<std::optional<SyncRuleResult>> executeSyncRuleFor(QString ruleKey, MultiServerManager &servers);

    // Reloads the rules of the active profile (legacy rules adopted first);
    // drops what it read once the profile changed or `isCurrent` (when given)
    // answers false, so a load begun before a switch away and back writes nothing.
    QCoro::Task<void> loadSyncRules(std::function<bool()> isCurrent = {});
    // Forgets the rules (a profile switch empties them until the reload).
    void clear() { m_rules.clear(); }

private:
    int indexOf(const QString &ruleKey) const;
    void replaceMirrored(const db::SyncRuleItem &rule);
    QString requireActiveProfileId() const;
    bool hasActiveOwnedDownload(const QString &key) const;
    SyncRuleRunInputs runInputs(std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run, const SyncRuleServers &servers);
    QCoro::Task<bool> queueRuleLeaf(MediaItem item, std::shared_ptr<MediaServerClient> client, int mediaIndex,
                                    std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run);
    QCoro::Task<void> linkForBackfill(db::SyncRuleItem rule, QString downloadKey,
                                      std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run);
    QCoro::Task<void> deleteSyncRuleRecord(QString ruleKey, std::optional<db::SyncRuleItem> rule);
    QCoro::Task<void> backfillUninitializedRuleLinksForServer(db::SyncRuleItem rule, const SyncRuleServers &servers,
                                                              std::shared_ptr<SyncRuleDownloadsHost::QueueRun> run);
    QCoro::Task<void> runCleanup(QString ruleKey, const SyncRuleServers &servers, bool *pastDisable);

    SyncRuleDownloadsHost &m_host;
    AppDatabaseAccess m_database;
    SyncRuleExecutor m_executor;
    QList<db::SyncRuleItem> m_rules;
    QSet<QString> m_cleanupKeys;
    bool m_cleanupRunning = false;
    LifeGuard m_life;
};

} // namespace zorvan
