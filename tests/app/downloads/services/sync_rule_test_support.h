/*
 * Provides in-memory fakes for the servers and the downloads state that sync rule code talks to,
 * with builders for shows and episodes and a test fixture around a real AppDatabase. The fake host
 * keeps its state in public fields: a test sets them, runs the code and reads back what was
 * queued, deleted and announced. A queue run is a snapshot of profile and generation, so changing
 * either field makes runs begun before it stale. The fixture supplies the database, servers and
 * connectivity; a test creates the host itself.
 */
#pragma once

#include "app/database/app_database.h"
#include "app/downloads/services/download_sync_rules.h"
#include "app/downloads/services/offline_mode_provider.h"
#include "app/downloads/services/sync_rule_executor.h"
#include "app/i18n/locale_settings.h"
#include "app/utils/clock.h"
#include "tests/support/coro.h"
#include "tests/support/fake_media_server_client.h"
#include "tests/support/temp_data_root.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QSet>

#include <memory>

namespace zorvan::test {

// Servers the test names: each has a client and is online unless listed offline.
class FakeSyncRuleServers final : public SyncRuleServers
{
public:
    QHash<QString, std::shared_ptr<MediaServerClient>> clients;
    QSet<QString> offline;

    std::shared_ptr<MediaServerClient> getClient(const QString &serverId) const override
    {
        // An unknown id gives a null pointer. A server listed offline still returns its client, so
        // having a client does not mean that it is online.
        return clients.value(serverId);
    }
    bool isServerOnline(const QString &serverId) const override
    {
        return clients.contains(serverId) && !offline.contains(serverId);
    }
};

// Episode `n` of season `season` of the show "show" on server s1.
inline MediaItem syncEpisode(int n, int season = 1, bool watched = false)
{
    // Season 0 gets its own prefix, so special 1 (sp1) and episode 1 (ep1) stay apart. Other
    // seasons share "ep", so episodes of two regular seasons need different numbers to get
    // different ids.
    const QString id = season == 0 ? QStringLiteral("sp%1").arg(n) : QStringLiteral("ep%1").arg(n);
    return MediaItem::create(MediaBackend::plex, id, MediaKind::episode,
                             {.title = QStringLiteral("Episode %1").arg(n),
                              .parentId = QStringLiteral("season%1").arg(season),
                              .parentIndex = season,
                              .index = n,
                              .grandparentId = QStringLiteral("show"),
                              .viewCount = watched ? 1 : 0,
                              .serverId = QStringLiteral("s1")});
}

inline MediaItem syncShow()
{
    // The id matches the grandparentId that syncEpisode sets, which is what ties the episodes to
    // this show.
    return MediaItem::create(MediaBackend::plex, QStringLiteral("show"), MediaKind::show,
                             {.title = QStringLiteral("The Show"), .serverId = QStringLiteral("s1")});
}

inline DownloadProgress progressOf(const QString &key, DownloadStatus status)
{
    return DownloadProgress{.globalKey = key, .status = status};
}

// The downloads state the rules belong to: progress and ownership by key, a
// metadata map, and records of what was queued, deleted and announced.
class FakeSyncRuleHost final : public SyncRuleDownloadsHost
{
public:
    // Holds the profile and generation as they were when the run began, for isQueueRunCurrent to
    // compare later.
    struct Run final : QueueRun
    {
        int generation = 0;
        QString profileId;
    };

    std::optional<QString> profile = QStringLiteral("p1");
    // Nothing in this class changes it; a test raises it while a run is open to make that run
    // stale.
    int generation = 0;
    // May hold keys missing from `owned`: progressEntry still finds them, ownedDownloads leaves
    // them out.
    QHash<QString, DownloadProgress> progress;
    QSet<QString> owned;
    QHash<QString, MediaItem> metadata;
    bool offline = false;
    QStringList queued;
    QStringList deleted;
    QStringList announced;
    int notifications = 0;
    int bulkDepth = 0;
    // Runs inside the next queue call (once).
    std::function<QCoro::Task<void>()> duringQueue;
    i18n::LocaleSettings locale;

    std::optional<QString> activeProfileId() const override { return profile; }
    std::shared_ptr<QueueRun> beginQueueRun() override
    {
        // A missing profile and an empty id are refused alike, so a run carries a non-empty
        // profile id.
        if (!profile || profile->isEmpty())
            throw StateError(QStringLiteral("Cannot create, update, or claim downloads without an active profile"));
        auto run = std::make_shared<Run>();
        run->generation = generation;
        run->profileId = *profile;
        return run;
    }
    bool isQueueRunCurrent(const QueueRun &run) const override
    {
        // The cast is unchecked, so the run must come from beginQueueRun of this class.
        const auto &mine = static_cast<const Run &>(run);
        // An empty optional equals no string, so clearing the profile ends the run too.
        return profile == mine.profileId && generation == mine.generation;
    }
    QCoro::Task<bool> queueSingleDownload(MediaItem item, std::shared_ptr<MediaServerClient>, int,
                                          std::shared_ptr<QueueRun>) override
    {
        if (duringQueue) {
            // Emptied before the hook is awaited, so a hook that queues something itself does not
            // start itself again. The local copy keeps the callable and its captures alive while
            // its coroutine is suspended.
            auto hook = std::exchange(duringQueue, {});
            co_await hook();
        }
        // From here on the state is read after the hook, so a download the hook added or removed
        // counts. The run passed in is not checked here; a stale one queues all the same.
        const QString key = item.globalKey();
        // A download the profile holds already is neither queued nor claimed again.
        if (owned.contains(key) && isActiveSyncRuleDownload(progressEntry(key)))
            co_return false;
        queued.append(key);
        progress.insert(key, progressOf(key, DownloadStatus::queued));
        owned.insert(key);
        co_return true;
    }
    std::optional<DownloadProgress> progressEntry(const QString &key) const override
    {
        if (const auto it = progress.constFind(key); it != progress.cend())
            return *it;
        return std::nullopt;
    }
    bool ownsDownload(const QString &key) const override { return owned.contains(key); }
    DownloadProgressSnapshot ownedDownloads() const override
    {
        // Built anew for each call, so a caller can delete downloads while walking the result.
        DownloadProgressSnapshot snapshot;
        for (auto it = progress.cbegin(); it != progress.cend(); ++it) {
            if (owned.contains(it.key()))
                snapshot.insert(it.key(), *it);
        }
        return snapshot;
    }
    MetadataSnapshot metadataSnapshot() const override { return metadata; }
    std::optional<MediaItem> metadataFor(const QString &key) const override
    {
        if (const auto it = metadata.constFind(key); it != metadata.cend())
            return *it;
        return std::nullopt;
    }
    void storeMetadata(const QString &key, MediaItem item) override { metadata.insert(key, std::move(item)); }
    void removeMetadata(const QString &key) override { metadata.remove(key); }
    bool isOffline() const override { return offline; }
    const i18n::Translations &texts() const override { return locale.currentTranslations(); }
    QCoro::Task<void> deleteDownloadQuietly(QString key) override
    {
        // Deletions must lie between beginBulkDeletion and endBulkDeletion. EXPECT is needed here,
        // as ASSERT contains a plain return, which a coroutine does not allow.
        EXPECT_GT(bulkDepth, 0);
        deleted.append(key);
        // The metadata entry stays; it goes through removeMetadata.
        progress.remove(key);
        owned.remove(key);
        co_return;
    }
    void beginBulkDeletion() override { ++bulkDepth; }
    void endBulkDeletion() override { --bulkDepth; }
    void publishDownloadDeleted(const MediaItem &item) override { announced.append(item.globalKey()); }
    void notifyListeners() override { ++notifications; }

    void hold(const QString &key, DownloadStatus status = DownloadStatus::completed)
    {
        // Bypasses `queued`, so that list keeps showing just what went through
        // queueSingleDownload.
        progress.insert(key, progressOf(key, status));
        owned.insert(key);
    }
};

// A database in a fresh data root on a manual clock, a client for s1 and the
// connection the executor reads.
class SyncRuleFixture : public ::testing::Test
{
protected:
    SyncRuleFixture()
    {
        database = std::make_shared<AppDatabase>(AppDatabase::resolveProductionDatabaseFile(root.paths()));
        client = std::make_shared<FakeMediaServerClient>(QStringLiteral("s1"));
        // The same object as `client`, so answers a test sets up there are the ones found through
        // `servers`.
        servers.clients.insert(QStringLiteral("s1"), client);
    }

    SyncRuleExecutorServices executorServices()
    {
        // The callbacks read the fixture's fields at call time, so a test can change `links` or
        // `wifiOnly` after building the executor. They capture this and must not outlive the
        // fixture.
        return {.database = [this]() -> AppDatabase & { return *database; },
                .connectivity = [this]() -> QCoro::Task<QStringList> { co_return QStringList(links); },
                .blocksOnCellular =
                        [this](const QStringList &kinds) {
                            // With wifiOnly set, {mobile} blocks, while {mobile, wifi} and an
                            // empty list do not.
                            return wifiOnly && kinds.contains(connectivity::mobile)
                                    && !kinds.contains(connectivity::wifi) && !kinds.contains(connectivity::ethernet);
                        },
                .specialsOrdering = {}};
    }

    // A rule of profile p1 on s1, returned as stored.
    db::SyncRuleItem addRule(const QString &item, SyncRuleTarget type, qint64 count,
                             SyncRuleFilter filter = SyncRuleFilter::unwatched, bool specials = true)
    {
        // The item "show" gives the key "p1|s1:show"; its prefix has to agree with the profile and
        // server ids below.
        const SyncRuleRequest request{.globalKey = QStringLiteral("p1|s1:") + item,
                                      .profileId = QStringLiteral("p1"),
                                      .serverId = ServerId(QStringLiteral("s1")),
                                      .ratingKey = item,
                                      .targetType = type,
                                      .episodeCount = count,
                                      .downloadFilter = filter,
                                      .includeSpecials = specials};
        runTask(database->insertSyncRule(request));
        // Reading the row back shows what the database stored rather than what was asked for. The
        // dereference relies on the insert above having succeeded.
        return *runTask(database->getSyncRule(request.globalKey));
    }

    // Members are destroyed in reverse order: declared first, the folder outlasts the database
    // inside it, and the clock outlasts the ScopedClock that refers to it.
    TempDataRoot root;
    ManualClock clock{1'700'000'000'000};
    ScopedClock scopedClock{clock};
    std::shared_ptr<AppDatabase> database;
    std::shared_ptr<FakeMediaServerClient> client;
    FakeSyncRuleServers servers;
    QStringList links{connectivity::wifi};
    bool wifiOnly = false;
};

} // namespace zorvan::test
