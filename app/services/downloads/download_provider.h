#pragma once

#include "app/database/app_database.h"
#include "app/database/tables.h"
#include "app/media/items/media_item.h"

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

class ApiCacheRegistry;
class MultiServerManager;
class DownloadStorageService;
struct WatchStateEvent;

// What a sync rule run for one rule brought.
struct SyncRuleRunResult
{
    int newDownloads = 0;
};

// The downloads state of the running application. The download engine is not
// part of this build yet: it starts no downloads and holds no sync rules, so
// those operations complete at once with nothing done; its callers (the
// identity teardown, the set-up screen, the download housekeeping) already
// call them in their place. Over a database it answers which completed
// downloads the active profile owns and where their files are.
class DownloadProvider
{
public:
    DownloadProvider() = default;
    // `caches` and `storage`, when given, must outlive the provider: the
    // downloaded items' metadata is read from the caches, their files are
    // found through the storage.
    explicit DownloadProvider(AppDatabaseAccess database, const ApiCacheRegistry *caches = nullptr,
                              const DownloadStorageService *storage = nullptr)
        : m_database(std::move(database)), m_caches(caches), m_storage(storage)
    {}
    virtual ~DownloadProvider() = default;

    // The completed download (status 3) of `globalKey` when the active profile
    // owns it; none without a database or an active profile.
    virtual QCoro::Task<std::optional<db::DownloadedMediaItem>> getCompletedDownload(QString globalKey);
    // The readable path of the downloaded file of that version, or of the
    // version that is downloaded when the requested one is not; none when the
    // profile does not own a completed download of the key or its file is gone.
    virtual QCoro::Task<std::optional<QString>> getVideoFilePath(QString globalKey, int mediaIndex,
                                                                 std::optional<QString> mediaSourceId);
    // The active profile's completed downloads of episodes of the show
    // `showId`, as their cached metadata knows them, in no particular order;
    // a download whose metadata is not cached is left out.
    virtual QCoro::Task<QList<MediaItem>> getDownloadedEpisodesForShow(QString showId);

    // Releases every download `profileId` owns: one another profile owns too
    // stays for it, any other is deleted. An empty id does nothing.
    virtual QCoro::Task<void> deleteDownloadsForProfile(QString profileId);
    // The same for the downloads from the servers in `serverIds`; an empty set
    // does nothing.
    virtual QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds);

    // Sign-out: forgets the active profile and every owner of a download and
    // the per-profile state; the files stay on disk.
    virtual QCoro::Task<void> detachDownloadsForLogout();

    // The profile whose downloads are shown (none: no profile).
    virtual void setActiveProfileId(std::optional<QString> profileId);
    // The first load of the stored downloads; later calls wait for the same load.
    virtual QCoro::Task<void> ensureLoaded();
    // Reads the downloaded items' metadata again from the response cache.
    virtual QCoro::Task<void> refreshMetadataFromCache();
    // Removes the downloads that have been watched, except `keepGlobalKey`;
    // the titles of those removed.
    virtual QCoro::Task<QStringList> autoDeleteWatchedDownloads(std::optional<QString> keepGlobalKey);
    // The keys of the sync rules a watch event may move on.
    virtual QStringList syncRuleKeysForWatchEvent(const WatchStateEvent &event);
    // The title of the sync rule under `key`: none when there is no such rule,
    // an empty text when the rule has no title.
    virtual std::optional<QString> syncRuleTitle(const QString &key);
    // Runs the sync rule under `key`.
    virtual QCoro::Task<SyncRuleRunResult> executeSyncRuleFor(QString key, MultiServerManager &servers);
    // Runs every sync rule (`force`: also those run lately); the titles of the
    // rules that brought new downloads.
    virtual QCoro::Task<QStringList> executeSyncRules(MultiServerManager &servers, bool force);

private:
    struct OwnedDownload
    {
        std::optional<db::DownloadedMediaItem> row; // completed
        bool owned = false; // by the active profile
    };
    QCoro::Task<OwnedDownload> findCompletedDownload(QString globalKey);

    AppDatabaseAccess m_database;
    const ApiCacheRegistry *m_caches = nullptr;
    const DownloadStorageService *m_storage = nullptr;
    std::optional<QString> m_activeProfileId;
};

} // namespace zorvan
