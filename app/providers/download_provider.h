#pragma once

#include <QCoroTask>
#include <QSet>
#include <QString>
#include <QStringList>

#include <optional>

namespace zorvan {

class MultiServerManager;
struct WatchStateEvent;

// What a sync rule run for one rule brought.
struct SyncRuleRunResult
{
    int newDownloads = 0;
};

// The downloads state of the running application. The download engine is not
// part of this build yet: it holds no downloads and no sync rules, so every
// operation completes at once with nothing done; its callers (the identity
// teardown, the set-up screen, the download housekeeping) already call them in
// their place.
class DownloadProvider
{
public:
    virtual ~DownloadProvider() = default;
    // Releases every download `profileId` owns: one another profile owns too
    // stays for it, any other is deleted. An empty id does nothing.
    virtual QCoro::Task<void> deleteDownloadsForProfile(QString profileId);
    // The same for the downloads from the servers in `serverIds`; an empty set
    // does nothing.
    virtual QCoro::Task<void> releaseDownloadsForProfileServers(QString profileId, QSet<QString> serverIds);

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
};

} // namespace zorvan
